// The settings file: our own reader and writer of the Windows profile format, with the
// semantics of the Windows profile functions so that a file copied from a Windows
// installation works unchanged. No cache: every read reads the file, every write
// replaces it atomically, keeping all other lines as they were.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

// Finds (and creates the folder of) the settings file; returns the length written to
// szOut, 0 when there is none.
int LocateSettingsFile(char* szOut, int cbOut, const char* szFileName, const char* szMaker,
                       bool bCopyIfMissing);
// The per-user configuration folder with a trailing "/" (owned, release with delete[]),
// or null.
char* AppDataFolder(int* pnLength);
// The system folder that may hold a seed copy, with a trailing "/".
char* WindowsFolder(int* pnLength);
// The program file's full path (owned).
char* ProgramFileName(int* pnLength);
// 1 when every directory on the path of a file exists or was created, else 0.
int MakeDirectories(const char* szFilePath);

// The profile functions. A file name without a "/" names a file in WindowsFolder, as a
// bare name names one in the Windows directory.
UINT GetPrivateProfileInt(const char* szSection, const char* szKey, int nDefault,
                          const char* szFile);
// Copies the value (or the default) into szBuf and returns the number of bytes copied
// without the terminator, with the Windows truncation rules.
DWORD GetPrivateProfileString(const char* szSection, const char* szKey, const char* szDefault,
                              char* szBuf, DWORD cbBuf, const char* szFile);
// True only when the key holds exactly cbData bytes with a matching checksum.
bool GetPrivateProfileStruct(const char* szSection, const char* szKey, void* pData, UINT cbData,
                             const char* szFile);
// A null key deletes the section, a null value deletes the key.
bool WritePrivateProfileString(const char* szSection, const char* szKey, const char* szValue,
                               const char* szFile);
bool WritePrivateProfileStruct(const char* szSection, const char* szKey, const void* pData,
                               UINT cbData, const char* szFile);
void WriteProfileInt(const char* szSection, const char* szKey, int nValue, const char* szFile);

// The same rules on a file's text held in memory; the file functions above are these plus
// one read (and for writes one atomic replace). A null szSection or szKey enumerates as
// GetPrivateProfileString does.
DWORD ProfileGetString(std::string_view sText, const char* szSection, const char* szKey,
                       const char* szDefault, char* szBuf, DWORD cbBuf);
bool ProfileGetStruct(std::string_view sText, const char* szSection, const char* szKey, void* pData,
                      UINT cbData);
// The integer reader of the profile functions on one value's text.
UINT ProfileValueToInt(std::string_view sValue);
// Applies one write (null key: delete the section, null value: delete the key) to the text;
// false when the text stays as it was.
bool ProfileSetString(std::string* pText, const char* szSection, const char* szKey,
                      const char* szValue);
