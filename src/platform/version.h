// The product version every program file of Kestrel carries in an ELF note, readable
// from the file without running it.
#pragma once

#include <cstddef>

// Copies the version text of a program file into szBuf (at most cbBuf - 1 characters).
// Returns false, leaving szBuf as it was, when the file has no such note.
bool ReadProductVersion(const char* szPath, char* szBuf, std::size_t cbBuf);
