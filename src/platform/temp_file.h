// Temporary files the program writes and hands on (a long paste sent as a file).
#pragma once

#include <cstddef>

// Creates a new file "<folder>/<prefix>XXXXXX" with a unique name, exclusively and
// readable only by the user; a null folder means $TMPDIR, else /tmp. Returns the open
// descriptor and the name, or -1 (last error set, name empty).
int CreateUniqueTempFile(const char* szFolder, const char* szPrefix, char* szName,
                         std::size_t cbName);
// Writes all bytes; false with the last error set.
bool WriteAllToFile(int nFile, const void* pData, std::size_t nLen);
bool CloseFile(int nFile);
bool DeleteFileByName(const char* szName);
// True when the path names a directory the user may read, write and enter.
bool IsReadWriteDirectory(const char* szPath);
// True when the path names a regular file the user may read and write.
bool IsReadWriteFile(const char* szPath);
