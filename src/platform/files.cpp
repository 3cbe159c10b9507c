#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Closes a descriptor without letting close() overwrite the errno of an earlier failure.
void CloseKeepingErrno(int fd) {
    int nSaved = errno;
    close(fd);
    errno = nSaved;
}

bool WriteAll(int fd, const char* p, std::size_t cb) {
    while (cb > 0) {
        ssize_t n = write(fd, p, cb);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        cb -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string DirectoryOf(const std::string& sPath) {
    std::size_t n = sPath.rfind('/');
    if (n == std::string::npos) return ".";
    if (n == 0) return "/";
    return sPath.substr(0, n);
}

void FillIdentity(const struct stat& st, FileIdentity* p) {
    p->nDevice = st.st_dev;
    p->nInode = st.st_ino;
    p->nSize = static_cast<std::uint64_t>(st.st_size);
    p->nModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    p->nChangedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

bool IsReplaceSuffix(const char* sz) {
    if (std::strlen(sz) != 6) return false;
    for (const char* p = sz; *p; ++p)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')))
            return false;
    return true;
}

// Appends what fd holds up to its end and closes it; more than cbLimit bytes is EFBIG and
// leaves pContent empty.
bool ReadToEnd(int fd, std::size_t cbLimit, std::string* pContent) {
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            CloseKeepingErrno(fd);
            return false;
        }
        if (n == 0) break;
        if (pContent->size() + static_cast<std::size_t>(n) > cbLimit) {
            close(fd);
            pContent->clear();
            errno = EFBIG;
            return false;
        }
        pContent->append(buf, static_cast<std::size_t>(n));
    }
    return close(fd) == 0;
}

} // namespace

bool QueryFileIdentity(const char* szPath, FileIdentity* pIdentity) {
    struct stat st;
    if (stat(szPath, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    FillIdentity(st, pIdentity);
    return true;
}

bool ReadRegularFile(const char* szPath, std::size_t cbLimit, std::string* pContent,
                     FileIdentity* pIdentity) {
    pContent->clear();
    // Looked at before opening, as opening some devices has effects of its own; the
    // descriptor is checked again, as the path may have changed in between.
    struct stat st;
    if (stat(szPath, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    int fd = open(szPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (fstat(fd, &st) != 0) {
        CloseKeepingErrno(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return false;
    }
    FillIdentity(st, pIdentity);
    if (pIdentity->nSize > cbLimit) {
        close(fd);
        errno = EFBIG;
        return false;
    }
    pContent->reserve(static_cast<std::size_t>(pIdentity->nSize));
    if (!ReadToEnd(fd, cbLimit, pContent)) {
        // A file that grows while it is read is held to the limit all the same.
        if (errno == EFBIG) pIdentity->nSize = cbLimit + 1;
        return false;
    }
    return true;
}

int RemoveStaleReplaceFiles(const char* szPath, std::int64_t nBeforeUnixSeconds) {
    std::string sPath(szPath);
    std::string sFolder = DirectoryOf(sPath);
    std::size_t nSlash = sPath.rfind('/');
    std::string sPrefix = (nSlash == std::string::npos ? sPath : sPath.substr(nSlash + 1)) + ".";
    DIR* pDir = opendir(sFolder.c_str());
    if (!pDir) return 0;
    int nRemoved = 0;
    while (struct dirent* pEntry = readdir(pDir)) {
        const char* szName = pEntry->d_name;
        if (std::strncmp(szName, sPrefix.c_str(), sPrefix.size()) != 0) continue;
        if (!IsReplaceSuffix(szName + sPrefix.size())) continue;
        struct stat st;
        if (fstatat(dirfd(pDir), szName, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_mtim.tv_sec >= nBeforeUnixSeconds) continue;
        if (unlinkat(dirfd(pDir), szName, 0) == 0) ++nRemoved;
    }
    closedir(pDir);
    return nRemoved;
}

bool ReadWholeFile(const char* szPath, std::string* pContent) {
    pContent->clear();
    int fd = open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    return ReadToEnd(fd, SIZE_MAX, pContent);
}

bool ReplaceFile(const char* szPath, const void* pData, std::size_t cbData) {
    std::string sTarget(szPath);
    struct stat st;
    bool bExists = false;
    if (lstat(szPath, &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace the file the link names, not the link itself.
        char szResolved[PATH_MAX];
        if (realpath(szPath, szResolved)) sTarget = szResolved;
    }
    mode_t mode = S_IRUSR | S_IWUSR;
    if (stat(sTarget.c_str(), &st) == 0) {
        bExists = true;
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return false;
    }
    if (bExists && !S_ISREG(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // The rename would bypass the file's own permission, so it is asked for here (the write
    // bits too, as the super-user passes every access check).
    if (bExists &&
        ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(sTarget.c_str(), W_OK) != 0)) {
        errno = EACCES;
        return false;
    }

    std::vector<char> szTemp(sTarget.begin(), sTarget.end());
    const char szSuffix[] = ".XXXXXX";
    szTemp.insert(szTemp.end(), szSuffix, szSuffix + sizeof szSuffix);
    int fd = mkostemp(szTemp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool bOk = WriteAll(fd, static_cast<const char*>(pData), cbData) && fchmod(fd, mode) == 0 &&
               fsync(fd) == 0;
    if (!bOk) {
        CloseKeepingErrno(fd);
        unlink(szTemp.data());
        return false;
    }
    if (close(fd) != 0 || rename(szTemp.data(), sTarget.c_str()) != 0) {
        int nSaved = errno;
        unlink(szTemp.data());
        errno = nSaved;
        return false;
    }
    // Make the rename durable. The new file is in place already, so a directory that cannot
    // be synced (some file systems refuse) does not turn the write into a failure.
    int fdDir = open(DirectoryOf(sTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir >= 0) {
        fsync(fdDir);
        close(fdDir);
    }
    return true;
}

bool IsRegularFile(const char* szPath) {
    struct stat st;
    return stat(szPath, &st) == 0 && S_ISREG(st.st_mode);
}

bool MakeDirectory(const char* szPath) {
    if (mkdir(szPath, S_IRWXU) == 0) return true;
    return errno == EEXIST;
}

bool CopyFile(const char* szFrom, const char* szTo) {
    std::string sContent;
    if (!ReadWholeFile(szFrom, &sContent)) return false;
    return ReplaceFile(szTo, sContent.data(), sContent.size());
}

bool UserConfigFolder(std::string* pFolder) {
    const char* szConfig = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid by the XDG rules and is to be ignored.
    if (szConfig && szConfig[0] == '/') {
        *pFolder = szConfig;
    } else {
        const char* szHome = std::getenv("HOME");
        std::string sHome;
        if (szHome && *szHome) {
            sHome = szHome;
        } else {
            struct passwd pw;
            struct passwd* pResult = nullptr;
            char buf[4096];
            if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &pResult) != 0 || !pResult ||
                !pResult->pw_dir || !*pResult->pw_dir)
                return false;
            sHome = pResult->pw_dir;
        }
        *pFolder = sHome + (sHome.back() == '/' ? "" : "/") + ".config";
    }
    while (pFolder->size() > 1 && pFolder->back() == '/')
        pFolder->pop_back();
    return true;
}

std::string SystemConfigFolder() {
    const char* szOverride = std::getenv("KESTREL_SYSCONF_DIR");
    std::string sFolder = szOverride && *szOverride ? szOverride : "/etc/xdg";
    while (sFolder.size() > 1 && sFolder.back() == '/')
        sFolder.pop_back();
    return sFolder;
}

bool CurrentDirectory(std::string* pFolder) {
    char szBuf[PATH_MAX];
    if (!getcwd(szBuf, sizeof szBuf)) return false;
    *pFolder = szBuf;
    return true;
}
