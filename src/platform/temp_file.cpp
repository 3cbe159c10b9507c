#include "platform/temp_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool CreateUniqueFile(const char* szDir, const char* szPrefix, char* szOut, std::size_t cbOut) {
    std::string sPath = szDir;
    if (!sPath.empty() && sPath.back() != '/') sPath += '/';
    sPath += szPrefix;
    sPath += "XXXXXX";
    if (sPath.size() + 1 > cbOut) {
        errno = ENAMETOOLONG;
        return false;
    }
    int fd = mkstemp(sPath.data());
    if (fd < 0) return false;
    if (close(fd) != 0) {
        int nError = errno;
        unlink(sPath.c_str());
        errno = nError;
        return false;
    }
    std::memcpy(szOut, sPath.c_str(), sPath.size() + 1);
    return true;
}

bool IsReadWriteDirectory(const char* szPath) {
    struct stat st;
    return stat(szPath, &st) == 0 && S_ISDIR(st.st_mode) && access(szPath, R_OK | W_OK | X_OK) == 0;
}

bool IsReadWriteFile(const char* szPath) {
    struct stat st;
    return stat(szPath, &st) == 0 && S_ISREG(st.st_mode) && access(szPath, R_OK | W_OK) == 0;
}
