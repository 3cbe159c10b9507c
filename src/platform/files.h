// Files and folders as the settings file needs them: whole-file reads, atomic replacement,
// existence checks, one directory at a time, copies, and the XDG configuration folders.
#pragma once

#include <cstddef>
#include <string>

// Reads the whole file; false with errno set when it cannot be read (ENOENT when missing).
bool ReadWholeFile(const char* szPath, std::string* pContent);
// Replaces (or creates) the file with the bytes given. They go to a temporary file beside
// it, are flushed to disk and renamed over it, so that a crash leaves the old or the new
// file, never half of one. An existing file keeps its permission bits (a new one is
// private to the user); a symbolic link keeps pointing to the file it names. False with
// errno set on failure, the old file then untouched.
bool ReplaceFile(const char* szPath, const void* pData, std::size_t cbData);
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
