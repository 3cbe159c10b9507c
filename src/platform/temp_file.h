// Uniquely named files made on request, and the access checks around them.
#pragma once

#include <cstddef>

// Creates a new empty file "<szDir>/<szPrefix>XXXXXX" with a unique suffix, private to the
// user, and writes its path into szOut. False with errno set when it cannot be made or its
// path does not fit into cbOut (nothing is left behind then).
bool CreateUniqueFile(const char* szDir, const char* szPrefix, char* szOut, std::size_t cbOut);
// True when the path names a directory the user may read, write and enter.
bool IsReadWriteDirectory(const char* szPath);
// True when the path names a regular file the user may read and write.
bool IsReadWriteFile(const char* szPath);
