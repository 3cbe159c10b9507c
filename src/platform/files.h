// Files and folders as the settings file needs them: whole-file reads, atomic replacement,
// existence checks, one directory at a time, copies, and the XDG configuration folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the whole file; false with errno set when it cannot be read (ENOENT when missing).
bool ReadWholeFile(const char* szPath, std::string* pContent);
// What tells one version of a file from another: a rewrite, an edit or a replacement
// changes at least one of these.
struct FileIdentity {
    std::uint64_t nDevice = 0;
    std::uint64_t nInode = 0;
    std::uint64_t nSize = 0;
    std::int64_t nModifiedNs = 0;
    std::int64_t nChangedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the file a path names (after following links); false with errno set when
// it cannot be queried, EINVAL when it is no regular file.
bool QueryFileIdentity(const char* szPath, FileIdentity* pIdentity);
// Reads a regular file of at most cbLimit bytes, never blocking on a FIFO or device: false
// with errno EINVAL for anything else than a regular file, EFBIG for a larger one (its
// size in *pIdentity), or the errno of the failed call (ENOENT when missing).
bool ReadRegularFile(const char* szPath, std::size_t cbLimit, std::string* pContent,
                     FileIdentity* pIdentity);
// Replaces (or creates) the file with the bytes given. They go to a temporary file beside
// it, are flushed to disk and renamed over it, so that a crash leaves the old or the new
// file, never half of one. An existing file keeps its permission bits (a new one is
// private to the user); a symbolic link keeps pointing to the file it names. False with
// errno set on failure, the old file then untouched. A file without write permission is
// not replaced (EACCES), as a read-only file cannot be written over.
bool ReplaceFile(const char* szPath, const void* pData, std::size_t cbData);
// Removes the temporary files ReplaceFile leaves when the process dies between creating
// and renaming one: the regular files in the folder of szPath named as szPath followed by
// "." and six letters or digits, last changed before nBeforeUnixSeconds. Returns how many.
int RemoveStaleReplaceFiles(const char* szPath, std::int64_t nBeforeUnixSeconds);
// True when the path names a regular file (after following links); a failed query is no.
bool IsRegularFile(const char* szPath);
// Creates one directory, private to the user; an existing one counts as success. False with
// errno set otherwise.
bool MakeDirectory(const char* szPath);
// Copies a file, replacing the target when it exists. False with errno set on failure.
bool CopyFile(const char* szFrom, const char* szTo);
// The per-user configuration folder without a trailing "/": $XDG_CONFIG_HOME when it is an
// absolute path, else ~/.config. False when no home folder is known.
bool UserConfigFolder(std::string* pFolder);
// The system-wide configuration folder without a trailing "/": /etc/xdg, or the folder
// named by $KESTREL_SYSCONF_DIR when that is set (tests point it at a folder of their own).
std::string SystemConfigFolder();
// The current working directory; false with errno set when it cannot be read.
bool CurrentDirectory(std::string* pFolder);
