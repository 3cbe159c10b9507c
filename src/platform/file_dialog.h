// The open and save file dialogs, extended by an option panel made from a child dialog
// template and driven by a hook procedure, as the program's file commands expect. Tests
// answer the dialog through a hook without showing anything.
#pragma once

#include <functional>
#include <string>

#include "platform/dialog.h"
#include "platform/wintypes.h"

constexpr UINT WM_NOTIFY = 0x004E;
// WM_NOTIFY codes (lParam) sent to the hook.
constexpr LPARAM CDN_INITDONE = -601;
constexpr LPARAM CDN_SELCHANGE = -602;
constexpr LPARAM CDN_FILEOK = -606;

// Error codes of CommDlgExtendedError.
constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

struct FileDialogFilter {
    const char* szLabel;
    const char* szPattern; // "*.*" matches every name
};

struct FileDialogRequest {
    HWND hOwner = nullptr;
    bool bSave = false;
    bool bMultiSelect = false;
    bool bFileMustExist = false;
    bool bOverwritePrompt = false;
    const char* szTitle = nullptr;
    const char* szOkText = nullptr; // null keeps the dialog's own
    const char* szInitialDir = nullptr;
    const FileDialogFilter* pFilters = nullptr;
    int nFilters = 0;
    int nFilterIndex = 1; // 1-based; the chosen one on return
    // In: the name the dialog starts with. Out: one full path, or for several files the
    // folder followed by the names, each terminated by a 0, with an empty name at the end.
    char* szFile = nullptr;
    int cchFile = 0;
    int nFileOffset = 0;         // out: where the first name starts in szFile
    char* szFileTitle = nullptr; // out: the first name
    int cchFileTitle = 0;
    // The option panel below the dialog's own controls and its procedure. The procedure
    // gets WM_INITDIALOG (lParam: this request), WM_NOTIFY (lParam: a CDN_ code) and the
    // WM_COMMAND of the panel's controls.
    const DialogTemplate* pTemplate = nullptr;
    DLGPROC pfnHook = nullptr;
    LPARAM lCustData = 0;
};

// Each returns true when the user accepted files; false for cancel (CommDlgExtendedError
// 0) or a failure (its code).
bool GetOpenFileName(FileDialogRequest* pRequest);
bool GetSaveFileName(FileDialogRequest* pRequest);
DWORD CommDlgExtendedError();

// Calls of the hook on the open dialog, given its panel.
void FileDialogSetFileName(HWND hPanel, const char* szText); // the name field
void FileDialogSetFolder(HWND hPanel, const char* szFolder);
// IDOK accepts what the name field holds, as the OK button does; IDCANCEL cancels.
void FileDialogClose(HWND hPanel, int nResult);
// What the dialog shows now (tests and the hook read them back).
std::string FileDialogFileName(HWND hPanel);
std::string FileDialogFolder(HWND hPanel);
std::string FileDialogOkText(HWND hPanel);

// With a hook set the dialog is not shown: its panel is made and initialised, then the
// hook runs and must close it with FileDialogClose (a dialog still open afterwards counts
// as cancelled). Pass {} to remove.
using FileDialogHook = std::function<void(HWND hPanel, const FileDialogRequest& request)>;
void SetFileDialogHook(FileDialogHook hook);
