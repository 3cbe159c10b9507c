/*
 * Chooses a folder for temporary files, creates a uniquely named file there and later deletes it.
 * MakeTempFile hands back only a name, never an open file, so the caller opens it and passes the
 * name to DeleteTempFile when done.
 */
#include "target/temp_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/errors.h"
#include "app/settings.h"
#include "platform/temp_file.h"

namespace {

// nLen excludes the terminator, which is copied too: 9 characters need cbOut of at least 10.
// Nothing is written when it does not fit.
bool CopyIfFits(const char* szFrom, std::size_t nLen, char* szOut, std::size_t cbOut) {
    if (nLen + 1 > cbOut) return false;
    std::memcpy(szOut, szFrom, nLen + 1);
    return true;
}

} // namespace

// The application data folder wins when it is set and fits; only the fallback is tested for
// access.
bool TempDirectory(char* szOut, std::size_t cbOut) {
    if (cbOut == 0) return false;
    szOut[0] = 0;
    if (szAppDataDir && CopyIfFits(szAppDataDir, std::strlen(szAppDataDir), szOut, cbOut))
        return true;
    int nLen = 0;
    std::unique_ptr<char[]> pSystem(WindowsFolder(&nLen));
    if (pSystem && IsReadWriteDirectory(pSystem.get()) &&
        CopyIfFits(pSystem.get(), static_cast<std::size_t>(nLen), szOut, cbOut))
        return true;
    szOut[0] = 0;
    return false;
}

bool MakeTempFile(const char* szDir, char* szOut, std::size_t cbOut) {
    char szFolder[MAX_PATH_LEN];
    if (!szDir) {
        if (!TempDirectory(szFolder, sizeof szFolder)) return false;
        szDir = szFolder;
    }
    // The folders end in "/"; the file name is joined with one of its own.
    std::string sDir = szDir;
    // Stopping at one character keeps the root folder "/" intact.
    while (sDir.size() > 1 && sDir.back() == '/')
        sDir.pop_back();
    char szName[MAX_PATH_LEN * 2];
    int nFile = CreateUniqueTempFile(sDir.c_str(), "ksx", szName, sizeof szName);
    if (nFile < 0) return false;
    if (!CloseFile(nFile)) {
        std::remove(szName);
        return false;
    }
    // A failure here removes the file, since the caller would have no name to delete it by.
    if (!IsReadWriteFile(szName) || !CopyIfFits(szName, std::strlen(szName), szOut, cbOut)) {
        std::remove(szName);
        return false;
    }
    return true;
}

bool DeleteTempFile(const char* szName) {
    if (std::remove(szName) == 0) return true;
    ErrorBox(nullptr, errno, "Deleting Tempfile");
    return false;
}
