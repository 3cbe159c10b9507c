// Temporary files of paste and live update: made in the program's own folder under the
// user's configuration folder, never in the shared system temporary folder.
#pragma once

#include <cstddef>

// The folder for temporary files: the program's configuration folder when it is known
// and fits into cbOut, else the system folder when it fits and may be read and written.
// Returns false (szOut emptied) when there is none.
bool TempDirectory(char* szOut, std::size_t cbOut);
// Creates a unique file "ksx..." in szDir, or in TempDirectory when szDir is null, and
// keeps it only when it is a regular file that can be read and written and its name fits
// into cbOut. Returns whether szOut names such a file.
bool MakeTempFile(const char* szDir, char* szOut, std::size_t cbOut);
// Deletes the file; a failure shows the system error box "Deleting Tempfile".
bool DeleteTempFile(const char* szName);
