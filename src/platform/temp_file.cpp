/*
 * Creates a uniquely named file, fills it through its descriptor, closes it and removes it by
 * name, with two checks for paths to existing files and folders. The caller owns the descriptor,
 * and a failed system call leaves its reason in errno.
 */
#include "platform/temp_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

int CreateUniqueTempFile(const char* szFolder, const char* szPrefix, char* szName,
                         std::size_t cbName) {
    if (cbName == 0) return -1;
    szName[0] = 0;
    if (!szFolder) szFolder = std::getenv("TMPDIR");
    // An empty szFolder comes straight here without consulting TMPDIR.
    if (!szFolder || !szFolder[0]) szFolder = "/tmp";
    int n = std::snprintf(szName, cbName, "%s/%sXXXXXX", szFolder, szPrefix);
    if (n < 0 || static_cast<std::size_t>(n) >= cbName) {
        // A cut template would have lost some of the X's that mkstemp needs at the end and
        // replaces in place.
        szName[0] = 0;
        errno = ENAMETOOLONG;
        return -1;
    }
    // mkstemp creates the file with O_EXCL and mode 0600: no other user can place or read it.
    int fd = mkstemp(szName);
    if (fd < 0) szName[0] = 0;
    return fd;
}

bool WriteAllToFile(int nFile, const void* pData, std::size_t nLen) {
    const char* p = static_cast<const char*>(pData);
    while (nLen > 0) {
        ssize_t n = write(nFile, p, nLen);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take only a part: after 4 of 10 bytes, the next round sends the remaining 6.
        p += n;
        nLen -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CloseFile(int nFile) {
    return close(nFile) == 0;
}

bool DeleteFileByName(const char* szName) {
    return unlink(szName) == 0;
}

bool IsReadWriteDirectory(const char* szPath) {
    struct stat st;
    return stat(szPath, &st) == 0 && S_ISDIR(st.st_mode) && access(szPath, R_OK | W_OK | X_OK) == 0;
}

bool IsReadWriteFile(const char* szPath) {
    struct stat st;
    return stat(szPath, &st) == 0 && S_ISREG(st.st_mode) && access(szPath, R_OK | W_OK) == 0;
}
