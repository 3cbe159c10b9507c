// File selection for Send, Load, Receive, Capture and Execute: the system's open or save
// dialog with an option panel and a list of the ten most recent selections (MRU), the
// selection it yields, and the settings that keep all of it per connection section.
//
// An MRU entry is a selection in quoted form: one file as its full path between double
// quotes; several files as their folder (ending in "/") between double quotes, then for
// each file a blank and its name between double quotes.
#pragma once

#include <cstddef>
#include <string>

#include "platform/wintypes.h"
#include "target/operating_command.h"
#include "terminal/terminal.h"

// The default initial folder of every kind; any other stored value marks it as chosen.
constexpr const char* FILE_DIR_DEFAULT = "./";

// Runs the dialog of the command (CMD_SEND, CMD_LOAD, CMD_RECEIVE, 143 or CMD_EXECUTE). Nonzero
// when the user chose files or an MRU entry; the selection is then in szFileNames and the selection
// fields, nCommand is the id and the MRU list and settings are up to date.
int KsFileSend(Terminal* t, int nId);
// The hook of the dialogs' option panels.
std::intptr_t KsFileDlgHook(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The defaults of the five blocks at terminal creation.
void InitFileSelections(Terminal* t);
// Reads every file-dialog, MRU and capture key of the section into the terminal and
// remembers the section for WriteFileSettings.
void ReadFileSettings(Terminal* t, const char* szSection);
void WriteFileSettings(Terminal* t);

// Puts the entry at the top of the list of n entries: an equal entry moves up, otherwise
// the oldest drops out.
void MruAdd(const char* szEntry, char (*pList)[FILE_LIST_LEN], int n);
// Entry nIndex of those an MRU box offers (the entries that are not empty), split into its
// folder and the names for the name field (one name, or several between quotes). False
// when there is no such entry.
bool MruPick(Terminal* t, int nBoxId, int nIndex, std::string* pFolder, std::string* pNames);
// Turns MRU text into a dialog result list (names 0-separated, a final 0) with the offset
// of the first name. False after a message box when it does not fit.
bool MruToSelection(char* szBuf, int cbBuf, int* pnOffset, const char* szMru);
// The first path of an entry, unquoted; false when the entry is empty or does not fit.
bool MruEntryPath(const char* szEntry, char* szOut, std::size_t cbOut);

// Shows the message for the last file dialog error and returns its code; 0 (a plain
// cancel) shows nothing.
DWORD ShowDialogError(HWND hOwner);
