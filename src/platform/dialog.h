// Dialogs made from templates kept as data: modal and modeless, a dialog procedure that
// gets WM_INITDIALOG and WM_COMMAND (id | notification << 16), and controls read and
// written by id. Tests answer modal dialogs through a hook without showing anything.
#pragma once

#include <functional>

#include "platform/wintypes.h"

// Control classes of a template.
enum class DialogControlClass {
    Button,
    CheckBox,
    RadioButton,
    GroupBox,
    Edit,
    Static,
    ComboBox,
    ListBox,
    UpDown
};

// Control styles the platform honours.
constexpr DWORD DS_DEFAULT = 0x0001;   // Button: the default push button
constexpr DWORD DS_DROPLIST = 0x0002;  // ComboBox: choose from the list only
constexpr DWORD DS_READONLY = 0x0004;  // Edit: not editable
constexpr DWORD DS_MULTILINE = 0x0008; // Edit/Static: several lines
constexpr DWORD DS_PASSWORD = 0x0010;  // Edit: shows bullets
constexpr DWORD DS_NUMBER = 0x0020;    // Edit: digits only
constexpr DWORD DS_HIDDEN = 0x0040;    // initially hidden
constexpr DWORD DS_DISABLED = 0x0080;  // initially disabled
constexpr DWORD DS_LINK = 0x0100;      // Static: a clickable link (hand cursor, BN_CLICKED)
constexpr DWORD DS_SIMPLE = 0x0200;    // ComboBox: the list always shown below the edit field

struct DialogControl {
    DialogControlClass kind;
    int nId;
    const char* szText;
    // Rectangle in dialog units (a quarter of the average character width, an eighth of
    // the character height).
    short x, y, cx, cy;
    DWORD dwStyle;
};

struct DialogTemplate {
    int nId;
    const char* szCaption;
    short cx, cy;
    const DialogControl* pControls;
    int nControls;
};

// Dialog procedure: returns true when it handled the message.
using DLGPROC = std::intptr_t (*)(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Notifications in the high word of WM_COMMAND's wParam.
constexpr WORD BN_CLICKED = 0;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD CBN_SELCHANGE = 1;
// A double click on an entry of the list; a drop-down list closes on the first click, and
// the second one soon after, near the same place, counts as the double click.
constexpr WORD CBN_DBLCLK = 2;
constexpr WORD CBN_EDITCHANGE = 5;
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;

// Runs a modal dialog and returns the value given to EndDialog, or -1 when it could not
// be created.
std::intptr_t DialogBoxParam(const DialogTemplate* pTemplate, HWND hOwner, DLGPROC pfnProc,
                             LPARAM lParam);
// Creates and shows a modeless dialog; destroy it with DestroyWindow.
HWND CreateDialogParam(const DialogTemplate* pTemplate, HWND hOwner, DLGPROC pfnProc,
                       LPARAM lParam);
void EndDialog(HWND hDlg, std::intptr_t nResult);
int GetDialogTemplateId(HWND hDlg);
bool IsDialog(HWND hDlg);

void SetDlgItemText(HWND hDlg, int nId, const char* szText);
// Copies at most cchMax - 1 bytes; returns the length.
int GetDlgItemText(HWND hDlg, int nId, char* szBuf, int cchMax);
void SetDlgItemInt(HWND hDlg, int nId, int nValue);
// The decimal value of the text; *pbOk false when it is no number.
int GetDlgItemInt(HWND hDlg, int nId, bool* pbOk);
void CheckDlgButton(HWND hDlg, int nId, bool bChecked);
// Checks one radio button of the group nFirst..nLast and unchecks the others.
void CheckRadioButton(HWND hDlg, int nFirst, int nLast, int nCheck);
bool IsDlgButtonChecked(HWND hDlg, int nId);
void EnableDlgItem(HWND hDlg, int nId, bool bEnable);
bool IsDlgItemEnabled(HWND hDlg, int nId);
void ShowDlgItem(HWND hDlg, int nId, bool bShow);
void SetDlgItemFocus(HWND hDlg, int nId);
bool HasDlgItem(HWND hDlg, int nId);

// Combo and list boxes.
int AddDlgItemString(HWND hDlg, int nId, const char* szText);
void ResetDlgItemContent(HWND hDlg, int nId);
int GetDlgItemCount(HWND hDlg, int nId);
int GetDlgItemSelection(HWND hDlg, int nId);
void SetDlgItemSelection(HWND hDlg, int nId, int nIndex);
int GetDlgItemString(HWND hDlg, int nId, int nIndex, char* szBuf, int cchMax);
// Up-down control range; its value lives in the edit control it is paired with.
void SetDlgItemRange(HWND hDlg, int nId, int nMin, int nMax);

// What a user does: clicks a button (auto check boxes toggle first), chooses an entry,
// types into an edit field. Tests drive dialogs with these.
void PressDlgButton(HWND hDlg, int nId);
void ChooseDlgItem(HWND hDlg, int nId, int nIndex);
void TypeDlgItemText(HWND hDlg, int nId, const char* szText);

// With a hook set, a modal dialog is not shown: after WM_INITDIALOG the hook runs with
// the dialog and its template id and must end it (a dialog still open afterwards ends with
// -1). Pass {} to remove.
using DialogHook = std::function<void(HWND hDlg, int nTemplateId)>;
void SetDialogHook(DialogHook hook);
