// The settings file: our own reader and writer of the Windows profile format, with the
// semantics of the Windows profile functions so that a file copied from a Windows
// installation works unchanged. A read parses the file only when it changed since the last
// read (its identity, FileIdentity, tells); every write replaces it atomically, one writer
// at a time, keeping all other lines as they were.
#pragma once

#include <cstddef>
#include <cstdint>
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

// A settings file larger than this is not read (its keys read as their defaults) and not
// written; settings files are a few KiB.
constexpr std::size_t SETTINGS_FILE_LIMIT = 4u << 20;

enum class SettingsFileState {
    Usable,     // a regular file within the limit, or none yet
    NotRegular, // a directory, FIFO, device...
    TooLarge,   // above SETTINGS_FILE_LIMIT; *pnSize holds its size
    Unreadable, // any other failure to read it
};
SettingsFileState CheckSettingsFile(const char* szFile, std::uint64_t* pnSize);
// Removes what a save cut short left beside the file (see RemoveStaleReplaceFiles).
int RemoveStaleSettingsParts(const char* szFile, std::int64_t nStartUnixSeconds);

// The profile functions. A file name without a "/" names a file in WindowsFolder, as a
// bare name names one in the Windows directory.
UINT GetPrivateProfileInt(const char* szSection, const char* szKey, int nDefault,
                          const char* szFile);
// An integer key held to the range its dialog allows: a value outside (a negative one
// too) is taken as the nearest bound; text that is no number reads as 0 first.
int GetProfileIntInRange(const char* szSection, const char* szKey, int nDefault, int nMin, int nMax,
                         const char* szFile);
int ProfileIntInRange(UINT uValue, int nMin, int nMax);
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
