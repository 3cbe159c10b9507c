/*
 * Runs the file dialogs of five commands from one table and keeps their folders, last files, MRU
 * lists and options in the terminal record and the settings file. KsFileSend prepares the record
 * and waits in the dialog, while KsFileDlgHook fills the option panel and reads it back. A
 * confirmed dialog and a chosen MRU entry both leave a folder and 0-separated names in
 * szFileNames, which TakeSelection turns into the selection and saves. The hook finds its kind
 * through nFileDialogCommand, so that must be set before the dialog opens. Saving needs the
 * section name that ReadFileSettings stores.
 */
#include "target/file_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/resources.h"
#include "app/settings.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "target/command_executor.h"
#include "target/error_codes.h"

namespace {

// What sets one command's dialog apart. nTemplate is its option panel, nMruBox the MRU list on
// that panel, and nDefaultIndex a filter number counted from 1, so Send's 2 means "*.p".
struct FileKindInfo {
    int nCommand;
    bool bSave;
    UINT uTitle;
    int nTemplate;
    bool bMultiSelect;
    bool bOverwritePrompt;
    int nMruBox;
    UINT uOkText;
    const char* szKey; // prefix of the settings keys
    int nDefaultIndex;
};

// Indexed by FILE_KIND_*.
const FileKindInfo kKinds[FILE_KINDS] = {
    {CMD_SEND, false, 62018, 103, true, false, 1040, 62008, "Send", 2},
    {CMD_LOAD, false, 62020, 104, true, false, 1039, 62012, "Load", 4},
    {CMD_RECEIVE, true, 62019, 106, false, true, 1043, 62014, "Get", 1},
    {143, true, 62021, 102, false, false, 1041, 62010, "Capture", 8},
    {CMD_EXECUTE, false, 62022, 105, false, false, 1042, 62016, "Batch", 1},
};

// One list serves all kinds. The settings store a position in it, so inserting or reordering rows
// would change what a saved index selects; a new row belongs at the end.
const FileDialogFilter kFilters[] = {
    {"All Files (*.*)", "*.*"},          {"PEARL Source PM (*.P)", "*.p"},
    {"PEARL Source P (*.PRG)", "*.prg"}, {"RTOS-Loadable (*.SR)", "*.sr"},
    {"ASSEM Source (*.A68)", "*.a68"},   {"PEARL Listing (*.L)", "*.l"},
    {"Flint Source (*.C)", "*.c"},       {"Flint Header (*.H)", "*.h"},
    {"KSX Log file (*.LOG)", "*.log"},   {"Flint Makefile (*.MAK)", "*.mak"},
};

// Controls of the option panels.
constexpr int IDC_OPTION_A = 456; // raw send, LOADX, append
constexpr int IDC_CAPTURE_AUTO = 457;
constexpr int IDC_KEEP_SENDING = 459;
constexpr int IDC_SEND_EOF = 1076;
constexpr int IDC_SEND_DIR = 1037;
constexpr int IDC_LOAD_ADDRESS = 1027;
constexpr int IDC_LOAD_PARAS = 1028;
// The same number as IDC_LOAD_PARAS: the two sit on different panels, so an id has a meaning only
// together with the dialog's kind.
constexpr int IDC_MODE_SCREEN = 1028;
constexpr int IDC_MODE_ASCII = 1029;
constexpr int IDC_MODE_RAW = 1030;
constexpr int IDC_CAPTURE_HEX = 1116;
constexpr int IDC_CAPTURE_DAYFILE = 1117;
constexpr int IDC_MRU_BUTTON = 1065;
// The size passed when the text options are read from the panel; szSendDir, szLoadAddress and
// szLoadParas must each hold at least this many bytes.
constexpr int TEXT_OPTION_LEN = 256;

// The result indexes both kKinds and the terminal's fileKinds; -1 means a command without a
// dialog, which callers must test before indexing.
int KindOfCommand(int nId) {
    for (int k = 0; k < FILE_KINDS; ++k)
        if (kKinds[k].nCommand == nId) return k;
    return -1;
}

// Works backwards from a control id to the kind, which needs the nMruBox values in the table to
// stay distinct.
int KindOfMruBox(int nBoxId) {
    for (int k = 0; k < FILE_KINDS; ++k)
        if (kKinds[k].nMruBox == nBoxId) return k;
    return -1;
}

// The names of a 0-separated list ending in an empty name, at most cbList bytes long.
std::vector<std::string> ListNames(const char* pList, int cbList) {
    std::vector<std::string> names;
    int i = 0;
    while (i < cbList && pList[i]) {
        // The bounded length keeps the scan inside the list when the last name has no 0. For
        // "a.p", 0, "b.p", 0, 0 the position i goes 0, 4, 8 and stops there at the empty name.
        int n = static_cast<int>(strnlen(pList + i, static_cast<std::size_t>(cbList - i)));
        names.emplace_back(pList + i, static_cast<std::size_t>(n));
        i += n + 1;
    }
    return names;
}

// Writes the names as a 0-separated list with a final 0; false when they do not fit.
bool StoreList(char* pList, int cbList, const std::vector<std::string>& names) {
    int n = 0;
    for (const std::string& s : names) {
        // The 2 covers the name's own 0 and the list's final one. "a.p" and "b.p" need 9 bytes:
        // the second name starts at 4, and 4 + 3 + 2 just fits. On false the names stored so far
        // lack the final 0, so the caller must discard the buffer.
        if (n + static_cast<int>(s.size()) + 2 > cbList) return false;
        std::memcpy(pList + n, s.data(), s.size());
        n += static_cast<int>(s.size());
        pList[n++] = 0;
    }
    pList[n] = 0;
    return true;
}

// Tokens separated by white space; a token between double quotes may hold blanks.
std::vector<std::string> MruTokens(const char* sz) {
    std::vector<std::string> tokens;
    const char* p = sz;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        if (!*p) break;
        std::string s;
        // A quoted token runs to the next quote, so "/my src/" stays whole; without a closing
        // quote it takes the rest of the text.
        if (*p == '"') {
            const char* pEnd = std::strchr(p + 1, '"');
            if (!pEnd) pEnd = p + std::strlen(p);
            s.assign(p + 1, pEnd);
            // Steps over the closing quote, but stays on the terminating 0 when there was none, so
            // the outer loop ends.
            p = *pEnd ? pEnd + 1 : pEnd;
        } else {
            const char* pEnd = p + std::strcspn(p, " \t\r\n");
            s.assign(p, pEnd);
            p = pEnd;
        }
        // An empty pair of quotes yields no token, so callers can rely on each token having text.
        if (!s.empty()) tokens.push_back(s);
    }
    return tokens;
}

// Both kinds of slash end a folder. "/src/a.p" gives 5, the index of "a"; a name without a folder
// gives 0, and a path ending in a slash gives its full length.
std::size_t NameStart(const std::string& sPath) {
    std::size_t n = sPath.find_last_of("/\\");
    return n == std::string::npos ? 0 : n + 1;
}

// Text that is too long is cut to cbOut - 1 characters and still ends with 0. It is passed as an
// argument and not as the format, so a "%" in a file name stays as it is.
void CopyText(char* szOut, std::size_t cbOut, const std::string& s) {
    std::snprintf(szOut, cbOut, "%s", s.c_str());
}

// Reads back the pointer that OnInitPanel stored in the panel's window.
Terminal* TerminalOfPanel(HWND hDlg) {
    return reinterpret_cast<Terminal*>(GetWindowWord0(hDlg));
}

// Uses nFileDialogCommand and not nCommand, which may belong to an operation running behind a
// Capture dialog.
int PanelKind(const Terminal* t) {
    return KindOfCommand(t->nFileDialogCommand);
}

// Sets all three buttons in one pass, so the new choice and the clearing of the old one cannot
// drift apart. nId must be one of the three, or none stays checked.
void CheckModeRadio(HWND hDlg, int nId) {
    for (int n : {IDC_MODE_SCREEN, IDC_MODE_ASCII, IDC_MODE_RAW})
        CheckDlgButton(hDlg, n, n == nId);
}

// The counterpart of ReadPanelOptions: an option added here must be added there too, and to
// ReadFileSettings and WriteFileSettings if it is to be kept. Receive and Execute have no options
// and fall to the default.
void SetPanelOptions(HWND hDlg, Terminal* t, int nKind) {
    switch (nKind) {
    case FILE_KIND_SEND:
        CheckDlgButton(hDlg, IDC_OPTION_A, t->bSendRaw);
        CheckDlgButton(hDlg, IDC_SEND_EOF, t->bSendEof);
        EnableDlgItem(hDlg, IDC_SEND_EOF, t->bSendRaw);
        CheckDlgButton(hDlg, IDC_KEEP_SENDING, t->bKeepSendingOnRx);
        SetDlgItemText(hDlg, IDC_SEND_DIR, t->szSendDir);
        break;
    case FILE_KIND_LOAD:
        CheckDlgButton(hDlg, IDC_OPTION_A, t->bLoadX);
        SetDlgItemText(hDlg, IDC_LOAD_ADDRESS, t->szLoadAddress);
        SetDlgItemText(hDlg, IDC_LOAD_PARAS, t->szLoadParas);
        break;
    // When several stored modes are set, screen wins over raw and raw over ASCII; ASCII is also
    // the choice when none is set.
    case FILE_KIND_CAPTURE:
        CheckDlgButton(hDlg, IDC_OPTION_A, t->bCaptureAppend);
        CheckDlgButton(hDlg, IDC_CAPTURE_AUTO, t->bCaptureAuto);
        // The dialog keeps exactly one mode; stored settings may hold several.
        CheckModeRadio(hDlg, t->bCaptureEmul  ? IDC_MODE_SCREEN
                             : t->bCaptureRaw ? IDC_MODE_RAW
                                              : IDC_MODE_ASCII);
        CheckDlgButton(hDlg, IDC_CAPTURE_HEX, t->bCaptureHex);
        CheckDlgButton(hDlg, IDC_CAPTURE_DAYFILE, t->bCaptureDayfile);
        break;
    default: break;
    }
}

// Runs when a selection is confirmed or the MRU button is used, not on Cancel, so a cancelled
// dialog leaves the terminal's options as they were. The settings file follows later, in
// TakeSelection.
void ReadPanelOptions(HWND hDlg, Terminal* t, int nKind) {
    switch (nKind) {
    case FILE_KIND_SEND:
        t->bSendRaw = IsDlgButtonChecked(hDlg, IDC_OPTION_A);
        // Read whether or not the raw send is checked, so bSendEof can be set while bSendRaw is
        // not.
        t->bSendEof = IsDlgButtonChecked(hDlg, IDC_SEND_EOF);
        t->bKeepSendingOnRx = IsDlgButtonChecked(hDlg, IDC_KEEP_SENDING);
        GetDlgItemText(hDlg, IDC_SEND_DIR, t->szSendDir, TEXT_OPTION_LEN);
        break;
    case FILE_KIND_LOAD:
        t->bLoadX = IsDlgButtonChecked(hDlg, IDC_OPTION_A);
        GetDlgItemText(hDlg, IDC_LOAD_ADDRESS, t->szLoadAddress, TEXT_OPTION_LEN);
        GetDlgItemText(hDlg, IDC_LOAD_PARAS, t->szLoadParas, TEXT_OPTION_LEN);
        break;
    case FILE_KIND_CAPTURE:
        t->bCaptureAppend = IsDlgButtonChecked(hDlg, IDC_OPTION_A);
        t->bCaptureAuto = IsDlgButtonChecked(hDlg, IDC_CAPTURE_AUTO);
        t->bCaptureEmul = IsDlgButtonChecked(hDlg, IDC_MODE_SCREEN);
        t->bCaptureAscii = IsDlgButtonChecked(hDlg, IDC_MODE_ASCII);
        t->bCaptureRaw = IsDlgButtonChecked(hDlg, IDC_MODE_RAW);
        t->bCaptureHex = IsDlgButtonChecked(hDlg, IDC_CAPTURE_HEX);
        t->bCaptureDayfile = IsDlgButtonChecked(hDlg, IDC_CAPTURE_DAYFILE);
        break;
    default: break;
    }
}

// The couplings of the panels: automatic capture start implies append; the EOF option
// exists only for the raw send.
void OnPanelButton(HWND hDlg, int nKind, int nId) {
    if (nKind == FILE_KIND_CAPTURE) {
        if (nId == IDC_CAPTURE_AUTO && IsDlgButtonChecked(hDlg, IDC_CAPTURE_AUTO))
            CheckDlgButton(hDlg, IDC_OPTION_A, true);
        // The other direction of the coupling: without it, clearing append would leave automatic
        // start on alone. It acts on clicks, so a stored pair that breaks the rule is shown as
        // stored.
        if (nId == IDC_OPTION_A && !IsDlgButtonChecked(hDlg, IDC_OPTION_A))
            CheckDlgButton(hDlg, IDC_CAPTURE_AUTO, false);
        if (nId == IDC_MODE_SCREEN || nId == IDC_MODE_ASCII || nId == IDC_MODE_RAW)
            CheckModeRadio(hDlg, nId);
    }
    if (nKind == FILE_KIND_SEND && nId == IDC_OPTION_A)
        EnableDlgItem(hDlg, IDC_SEND_EOF, IsDlgButtonChecked(hDlg, IDC_OPTION_A));
}

void OnInitPanel(HWND hDlg, const FileDialogRequest* pRequest) {
    auto* t = reinterpret_cast<Terminal*>(pRequest->lCustData);
    // Stored before the kind is checked, because later messages of the panel get their terminal
    // from here. Without a usable kind the panel stays unfilled and the hook reports it on
    // WM_NOTIFY.
    SetWindowWord0(hDlg, reinterpret_cast<std::intptr_t>(t));
    int nKind = t ? PanelKind(t) : -1;
    if (nKind < 0) return;
    t->hFileDlg = hDlg;
    SetPanelOptions(hDlg, t, nKind);
    int nBox = kKinds[nKind].nMruBox;
    const FileDialogBlock& fs = t->fileKinds[nKind];
    // An empty entry names no file: it is not offered.
    int nOffered = 0;
    for (const char* szEntry : fs.szMru)
        if (szEntry[0]) {
            AddDlgItemString(hDlg, nBox, szEntry);
            ++nOffered;
        }
    // Entry 0 is the latest selection, whose names the dialog already gets as its preset, so with
    // two or more entries the box starts on the one before it.
    SetDlgItemSelection(hDlg, nBox, nOffered > 1 ? 1 : 0);
}

// The entry the MRU box shows at nIndex: the box offers only the entries that are not empty.
const char* OfferedMruEntry(const FileDialogBlock& fs, int nIndex) {
    // The index counts down on filled entries alone, since && skips the decrement for an empty
    // one. With "A", "", "B" index 1 passes "A", leaves out the gap and returns "B".
    for (const char* szEntry : fs.szMru)
        if (szEntry[0] && nIndex-- == 0) return szEntry;
    return nullptr;
}

// One file gives "/src/a.p" in quotes, several give the folder and each name in quotes of their
// own: "/src/" "a.p" "b.p". MruPick and MruToSelection tell the forms apart by the number of
// tokens, and szDir must already end with a slash.
std::string QuotedSelection(const char* szDir, const std::vector<std::string>& names) {
    if (names.size() == 1) return "\"" + std::string(szDir) + names[0] + "\"";
    std::string s = "\"" + std::string(szDir) + "\"";
    for (const std::string& n : names)
        s += " \"" + n + "\"";
    return s;
}

// Takes the dialog result in szFileNames as the terminal's selection.
void TakeSelection(Terminal* t, int nKind) {
    int nOffset = std::min(t->nFileOffset, FILE_LIST_LEN - 1);
    // The part before the offset is the folder, with a 0 behind it if several files were chosen.
    // "/src", 0, "a.p" has offset 5 and "/src/a.p" has 5 as well; stripping the 0 and adding a
    // missing slash makes both "/src/".
    std::string sDir(t->szFileNames, static_cast<std::size_t>(nOffset));
    while (!sDir.empty() && sDir.back() == 0)
        sDir.pop_back();
    if (sDir.empty() || sDir.back() != '/') sDir += '/';
    CopyText(t->szSelectionDir, sizeof t->szSelectionDir, sDir);
    // StartOperatingCommand begins reading names at this position.
    t->nNextEntry = nOffset;
    std::vector<std::string> names = ListNames(t->szFileNames + nOffset, FILE_LIST_LEN - nOffset);
    FileDialogBlock& fs = t->fileKinds[nKind];
    // A failed store may leave half a list behind, so the list is emptied instead.
    if (!StoreList(fs.szLastFiles, FILE_LIST_LEN, names)) fs.szLastFiles[0] = 0;
    t->nFileCount = static_cast<int>(names.size());
    t->nFilesRemaining = t->nFileCount;
    if (!names.empty()) CopyText(t->szFileTitle, sizeof t->szFileTitle, names[0]);
    CopyText(fs.szInitialDir, sizeof fs.szInitialDir, sDir);
    // The first selection hands its folder to each kind that has none of its own yet, and marks
    // all kinds as set. From then on a selection moves the folder of its own kind and no other.
    for (FileDialogBlock& other : t->fileKinds) {
        if (!other.bDirSet) CopyText(other.szInitialDir, sizeof other.szInitialDir, sDir);
        other.bDirSet = true;
    }
    std::string sMru = QuotedSelection(t->szSelectionDir, names);
    CopyText(t->szMruText, sizeof t->szMruText, sMru);
    // Measured on the copy, because CopyText may have shortened the text.
    t->nMruTextLen = static_cast<int>(std::strlen(t->szMruText));
    MruAdd(t->szMruText, fs.szMru, MRU_ENTRIES);
    // Comes last so that the file gets the new folder, names and MRU order, along with the options
    // the hook read from the panel.
    WriteFileSettings(t);
}

// Every write replaces the settings file and flushes it to disk; a key that already holds
// its value is left alone, so that a dialog's some eighty keys cost only their changes.
// The reader returns a value without a pair of quotes around it.
void WriteKey(const char* szSection, const char* szKey, const char* szValue) {
    char szStored[FILE_LIST_LEN + 1];
    // The default "\x01" marks a missing key: it differs from an empty value, so an empty setting
    // is still written the first time.
    GetPrivateProfileString(szSection, szKey, "\x01", szStored, sizeof szStored, szIniFile);
    // Compares in the form the reader returns: "/src/a.p" in quotes comes back without them and
    // would otherwise look changed each time. The write itself uses szValue with its quotes.
    std::string_view sValue = szValue;
    if (sValue.size() >= 2 && sValue.front() == '"' && sValue.back() == '"')
        sValue = sValue.substr(1, sValue.size() - 2);
    if (sValue != szStored) WritePrivateProfileString(szSection, szKey, szValue, szIniFile);
}

void WriteInt(const char* szSection, const char* szKey, int n) {
    char sz[16];
    std::snprintf(sz, sizeof sz, "%d", n);
    WriteKey(szSection, szKey, sz);
}

// "Send" and "Path" give "SendPath". The result is a temporary, so its c_str() may be used within
// the same call but not kept.
std::string Key(const char* szPrefix, const char* szSuffix) {
    return std::string(szPrefix) + szSuffix;
}

} // namespace

// Replacing the whole block also drops MRU lists, last files and flags from earlier use; folder
// and filter then get their starting values.
void InitFileSelections(Terminal* t) {
    for (int k = 0; k < FILE_KINDS; ++k) {
        FileDialogBlock& fs = t->fileKinds[k];
        fs = FileDialogBlock();
        CopyText(fs.szInitialDir, sizeof fs.szInitialDir, FILE_DIR_DEFAULT);
        fs.nFilterIndex = kKinds[k].nDefaultIndex;
    }
}

// Returns 1 once a selection has been taken and is ready to start, and 0 when nothing may start:
// unknown command, busy terminal, cancel, dialog failure or a closed window.
int KsFileSend(Terminal* t, int nId) {
    // A flag left from an earlier dialog would make a plain Cancel look like a choice from the MRU
    // box.
    for (FileDialogBlock& fs : t->fileKinds)
        fs.bMruChosen = false;
    int nKind = KindOfCommand(nId);
    if (nKind < 0) {
        StringBox(t->hWnd, 62025, nullptr, MB_ICONEXCLAMATION);
        return 0;
    }
    // Execute stays in the menu while the terminal is busy; the running operation's nCommand
    // must not change under it.
    if (nId == CMD_EXECUTE && (KsOperationRunning(t) || KsCommandFileRunning(t))) {
        StringBox(t->hWnd, 62124, nullptr, MB_ICONEXCLAMATION);
        return 0;
    }
    const FileKindInfo& k = kKinds[nKind];
    FileDialogBlock& fs = t->fileKinds[nKind];
    // Set before the dialog opens, since the hook derives the panel's kind from it.
    t->nFileDialogCommand = nId;
    // Capture may be chosen while an operation runs, whose command id must stay.
    if (!KsOperationRunning(t)) t->nCommand = nId;
    t->szMruText[0] = 0;
    t->nMruTextLen = 0;
    t->szPresetList[0] = 0;
    // One last name goes straight into the dialog's file buffer; several are kept in szPresetList
    // until the hook sees CDN_INITDONE.
    std::vector<std::string> last = ListNames(fs.szLastFiles, FILE_LIST_LEN);
    std::memset(t->szFileNames, 0, sizeof t->szFileNames);
    if (last.size() == 1) {
        CopyText(t->szFileNames, sizeof t->szFileNames, last[0]);
    } else if (last.size() > 1) {
        // The name field takes several names only in quoted form, set by the hook.
        std::string sPreset;
        for (const std::string& s : last)
            sPreset += "\"" + s + "\" ";
        CopyText(t->szPresetList, sizeof t->szPresetList, sPreset);
    }

    char szTitle[256];
    char szOk[64];
    LoadLocalizedString(k.uTitle, szTitle, sizeof szTitle);
    LoadLocalizedString(k.uOkText, szOk, sizeof szOk);
    FileDialogRequest r;
    r.hOwner = t->hWnd;
    r.bMultiSelect = k.bMultiSelect;
    // Files to be sent, loaded or executed must exist, while Receive and Capture may name new
    // ones. Of these two, Receive alone asks before overwriting.
    r.bFileMustExist = !k.bSave;
    r.bOverwritePrompt = k.bOverwritePrompt;
    r.szTitle = szTitle;
    r.szOkText = szOk;
    r.szInitialDir = fs.szInitialDir;
    r.pFilters = kFilters;
    r.nFilters = static_cast<int>(std::size(kFilters));
    r.nFilterIndex = fs.nFilterIndex;
    // Serves both ways: it carries the preset in and brings the chosen folder and names back.
    r.szFile = t->szFileNames;
    r.cchFile = FILE_LIST_LEN;
    r.szFileTitle = t->szFileTitle;
    r.cchFileTitle = FILE_LIST_LEN;
    r.pTemplate = LoadDialogTemplate(t->hWnd, k.nTemplate);
    r.pfnHook = KsFileDlgHook;
    r.lCustData = reinterpret_cast<LPARAM>(t);
    // Copied because messages run while the dialog is open and the terminal may be freed. After
    // the dialog, t and the reference fs, which points into it, must not be used until the window
    // is confirmed to belong to t still.
    HWND hWnd = t->hWnd;
    bool bOk = k.bSave ? GetSaveFileName(&r) : GetOpenFileName(&r);
    // The window may have been closed while the dialog ran; its record is gone then.
    if (hWnd && TerminalOfWindow(hWnd) != t) return 0;
    t->hFileDlg = nullptr;
    t->szPresetList[0] = 0;
    if (!bOk) {
        // The MRU button closes the dialog as a cancel too, so bMruChosen separates a choice from
        // a real Cancel. A dialog error ends the command in either case.
        if (ShowDialogError(hWnd) != 0 || !fs.bMruChosen) return 0;
        std::memset(t->szFileNames, 0, sizeof t->szFileNames);
        // Rebuilds from the entry's text what a confirmed dialog would have left, so the steps
        // below treat both ways alike.
        if (!MruToSelection(t->szFileNames, FILE_LIST_LEN, &t->nFileOffset, t->szMruText)) return 0;
    } else {
        t->nFileOffset = r.nFileOffset;
        // The filter is taken over on OK, not when an MRU entry is chosen.
        fs.nFilterIndex = r.nFilterIndex;
    }
    // A selection that names no file (an entry that is only a folder) starts nothing.
    int nOffset = std::min(t->nFileOffset, FILE_LIST_LEN - 1);
    // For the entry "/src/" the offset is 5, right at the terminating 0, so the list of names is
    // empty.
    if (ListNames(t->szFileNames + nOffset, FILE_LIST_LEN - nOffset).empty()) return 0;
    TakeSelection(t, nKind);
    return 1;
}

// WM_INITDIALOG ties the panel to its terminal, and the later messages depend on that. The result
// is 1 for messages dealt with here and 0 for the others.
std::intptr_t KsFileDlgHook(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_INITDIALOG) {
        OnInitPanel(hDlg, reinterpret_cast<const FileDialogRequest*>(lParam));
        return 1;
    }
    Terminal* t = TerminalOfPanel(hDlg);
    int nKind = t ? PanelKind(t) : -1;
    if (uMsg == WM_NOTIFY) {
        if (nKind < 0) {
            StringBox(hDlg, 62017, nullptr, MB_ICONEXCLAMATION);
            return 1;
        }
        // Several names have to wait for this notice, as they are put into the name field and not
        // passed in the request.
        if (lParam == CDN_INITDONE && t->szPresetList[0])
            FileDialogSetFileName(hDlg, t->szPresetList);
        // The controls are read now, while the dialog still exists; KsFileSend regains control
        // after it has closed.
        if (lParam == CDN_FILEOK) ReadPanelOptions(hDlg, t, nKind);
        return 1;
    }
    if (uMsg != WM_COMMAND || nKind < 0) return 0;
    int nId = LOWORD(wParam);
    WORD wCode = HIWORD(wParam);
    if (nId == kKinds[nKind].nMruBox) {
        if (wCode != CBN_SELCHANGE) return 0;
        std::string sFolder, sNames;
        // Picking an entry just moves the dialog to its folder and names, and the user still has
        // to confirm. The MRU button below takes the entry at once.
        if (MruPick(t, nId, GetDlgItemSelection(hDlg, nId), &sFolder, &sNames)) {
            FileDialogSetFolder(hDlg, sFolder.c_str());
            FileDialogSetFileName(hDlg, sNames.c_str());
        }
        return 1;
    }
    if (wCode != BN_CLICKED) return 0;
    if (nId == IDC_MRU_BUTTON) {
        // Takes the text shown in the box; KsFileSend parses it after the dialog has closed.
        t->nMruTextLen =
            GetDlgItemText(hDlg, kKinds[nKind].nMruBox, t->szMruText, sizeof t->szMruText);
        // Without an entry the button does nothing: the dialog stays.
        if (MruTokens(t->szMruText).empty()) return 1;
        // Must be set before the close, which ends the dialog with the same result as Cancel.
        t->fileKinds[nKind].bMruChosen = true;
        ReadPanelOptions(hDlg, t, nKind);
        FileDialogClose(hDlg, IDCANCEL);
        return 1;
    }
    if (nId == IDCANCEL) {
        FileDialogClose(hDlg, IDCANCEL);
        return 1;
    }
    OnPanelButton(hDlg, nKind, nId);
    return 1;
}

// Also records the section name, which WriteFileSettings uses later to save to the same place.
void ReadFileSettings(Terminal* t, const char* szSection) {
    CopyText(t->szFileSection, sizeof t->szFileSection, szSection);
    char szValue[FILE_LIST_LEN];
    for (int n = 0; n < FILE_KINDS; ++n) {
        const FileKindInfo& k = kKinds[n];
        FileDialogBlock& fs = t->fileKinds[n];
        GetPrivateProfileString(szSection, Key(k.szKey, "Path").c_str(), FILE_DIR_DEFAULT,
                                fs.szInitialDir, sizeof fs.szInitialDir, szIniFile);
        // A stored folder equal to the default counts as not set, so the first selection made in
        // another dialog may still replace it.
        fs.bDirSet = std::strcmp(fs.szInitialDir, FILE_DIR_DEFAULT) != 0;
        fs.nFilterIndex =
            GetProfileIntInRange(szSection, Key(k.szKey, "Index").c_str(), k.nDefaultIndex, 1,
                                 static_cast<int>(std::size(kFilters)), szIniFile);
        // The read below leaves the last byte alone, so the zeros written here give even a full
        // list its second 0. For Execute the list stays empty, as its last file is not stored.
        std::memset(fs.szLastFiles, 0, sizeof fs.szLastFiles);
        if (n != FILE_KIND_BATCH) {
            // "|" stands for each 0 of the list; the list ends with two 0 bytes.
            GetPrivateProfileString(szSection, Key(k.szKey, "File").c_str(), "", fs.szLastFiles,
                                    FILE_LIST_LEN - 1, szIniFile);
            // The test looks at the next character and not at the one just replaced, so the loop
            // runs on past each new 0: "a.p|b.p|" becomes "a.p", 0, "b.p", 0, 0.
            for (char* p = fs.szLastFiles; *p; ++p)
                if (*p == '|') *p = 0;
        }
        for (int i = 0; i < MRU_ENTRIES; ++i) {
            char szKey[32];
            std::snprintf(szKey, sizeof szKey, "%sMRU%d", k.szKey, i);
            GetPrivateProfileString(szSection, szKey, "", szValue, sizeof szValue, szIniFile);
            // Restores the outer quotes that reading removed: /src/" "a.p becomes "/src/" "a.p"
            // again and splits into folder and name. 2045 characters, two quotes and the final 0
            // make 2048 bytes.
            if (szValue[0] && szValue[0] != '"')
                std::snprintf(fs.szMru[i], FILE_LIST_LEN, "\"%.2045s\"", szValue);
            else
                CopyText(fs.szMru[i], FILE_LIST_LEN, szValue);
        }
    }
    auto Int = [szSection](const char* szKey, int nDefault) {
        return static_cast<int>(GetPrivateProfileInt(szSection, szKey, nDefault, szIniFile));
    };
    // Stored the other way round: SendRtos 1, also the default, means that the raw send is off.
    t->bSendRaw = Int("SendRtos", 1) == 0;
    t->bSendEof = Int("SendEOF", 0) != 0;
    t->bKeepSendingOnRx = Int("KeepSendingOnRX", 0) != 0;
    GetPrivateProfileString(szSection, "SendDir", "", t->szSendDir, sizeof t->szSendDir, szIniFile);
    t->bLoadX = Int("LoadX", 0) != 0;
    // The key's spelling must match the one in WriteFileSettings, or the saved address is not
    // found again.
    GetPrivateProfileString(szSection, "LoadAdress", "", t->szLoadAddress, sizeof t->szLoadAddress,
                            szIniFile);
    GetPrivateProfileString(szSection, "LoadParas", "", t->szLoadParas, sizeof t->szLoadParas,
                            szIniFile);
    t->bCaptureAppend = Int("CaptureAppend", 0) != 0;
    t->bCaptureEmul = Int("CaptureEmul", 0) != 0;
    // ASCII is the one mode that is on by default, so an empty section gives exactly one capture
    // mode.
    t->bCaptureAscii = Int("CaptureASCII", 1) != 0;
    t->bCaptureRaw = Int("CaptureRaw", 0) != 0;
    t->bCaptureDayfile = Int("CaptureDayfile", 0) != 0;
    t->bCaptureHex = Int("CaptureHex", 0) != 0;
    t->bCaptureAuto = Int("CaptureAuto", 0) != 0;
}

void WriteFileSettings(Terminal* t) {
    const char* szSection = t->szFileSection;
    // Until ReadFileSettings has named a section there is no place to save to, and the selection
    // lives in memory alone.
    if (!szSection[0]) return;
    for (int n = 0; n < FILE_KINDS; ++n) {
        const FileKindInfo& k = kKinds[n];
        const FileDialogBlock& fs = t->fileKinds[n];
        WriteKey(szSection, Key(k.szKey, "Path").c_str(), fs.szInitialDir);
        WriteInt(szSection, Key(k.szKey, "Index").c_str(), fs.nFilterIndex);
        if (n != FILE_KIND_BATCH) {
            std::string sFiles;
            // Each name gets a closing "|", the reverse of the reading loop: "a.p" and "b.p" are
            // stored as "a.p|b.p|".
            for (const std::string& s : ListNames(fs.szLastFiles, FILE_LIST_LEN))
                sFiles += s + "|";
            WriteKey(szSection, Key(k.szKey, "File").c_str(), sFiles.c_str());
        }
        for (int i = 0; i < MRU_ENTRIES; ++i) {
            char szKey[32];
            std::snprintf(szKey, sizeof szKey, "%sMRU%d", k.szKey, i);
            WriteKey(szSection, szKey, fs.szMru[i]);
        }
    }
    WriteInt(szSection, "SendRtos", t->bSendRaw ? 0 : 1);
    WriteInt(szSection, "SendEOF", t->bSendEof);
    WriteInt(szSection, "KeepSendingOnRX", t->bKeepSendingOnRx);
    WriteKey(szSection, "SendDir", t->szSendDir);
    WriteInt(szSection, "LoadX", t->bLoadX);
    WriteKey(szSection, "LoadAdress", t->szLoadAddress);
    WriteKey(szSection, "LoadParas", t->szLoadParas);
    WriteInt(szSection, "CaptureAppend", t->bCaptureAppend);
    WriteInt(szSection, "CaptureEmul", t->bCaptureEmul);
    WriteInt(szSection, "CaptureASCII", t->bCaptureAscii);
    WriteInt(szSection, "CaptureRaw", t->bCaptureRaw);
    WriteInt(szSection, "CaptureDayfile", t->bCaptureDayfile);
    WriteInt(szSection, "CaptureHex", t->bCaptureHex);
    WriteInt(szSection, "CaptureAuto", t->bCaptureAuto);
}

void MruAdd(const char* szEntry, char (*pList)[FILE_LIST_LEN], int n) {
    if (n <= 0) return;
    // Without a match the last slot is given up. Adding "D" to A, B, C gives D, A, B; adding "B"
    // stops at slot 1 and gives B, A, C, so no entry appears twice.
    int nLast = n - 1;
    for (int k = 0; k < n; ++k)
        if (std::strcmp(pList[k], szEntry) == 0) {
            nLast = k;
            break;
        }
    std::string sEntry = szEntry; // the entry may be one of the list's own
    // Runs from the back so that each entry is copied before its slot is overwritten.
    for (int k = nLast; k > 0; --k)
        std::memcpy(pList[k], pList[k - 1], FILE_LIST_LEN);
    CopyText(pList[0], FILE_LIST_LEN, sEntry);
}

// nIndex is the row in the box, where empty entries are left out, and not the slot in szMru. A
// negative index, as for no selection, gives false and leaves both strings untouched.
bool MruPick(Terminal* t, int nBoxId, int nIndex, std::string* pFolder, std::string* pNames) {
    int nKind = KindOfMruBox(nBoxId);
    if (nKind < 0 || nIndex < 0 || nIndex >= MRU_ENTRIES) return false;
    const char* szEntry = OfferedMruEntry(t->fileKinds[nKind], nIndex);
    if (!szEntry) return false;
    std::vector<std::string> tokens = MruTokens(szEntry);
    if (tokens.empty()) return false;
    // A single token is a whole path and is split at its last slash: "/src/a.p" gives the folder
    // "/src/" and the name a.p. With more tokens the first is the folder and the rest are names,
    // each quoted again for the name field.
    if (tokens.size() == 1) {
        std::size_t nName = NameStart(tokens[0]);
        *pFolder = tokens[0].substr(0, nName);
        *pNames = tokens[0].substr(nName);
        return true;
    }
    *pFolder = tokens[0];
    pNames->clear();
    for (std::size_t i = 1; i < tokens.size(); ++i)
        *pNames += (i > 1 ? " \"" : "\"") + tokens[i] + "\"";
    return true;
}

// Writes the dialog's own result form. "/src/" "a.p" "b.p" becomes "/src/", 0, "a.p", 0, "b.p", 0,
// 0 with offset 6, the folder's 5 characters and its 0; a single path stays whole, with the offset
// at its name.
bool MruToSelection(char* szBuf, int cbBuf, int* pnOffset, const char* szMru) {
    std::vector<std::string> tokens = MruTokens(szMru);
    if (!StoreList(szBuf, cbBuf, tokens)) {
        StringBox(nullptr, 62023, "Kestrel", MB_ICONEXCLAMATION);
        return false;
    }
    if (tokens.size() == 1) {
        std::size_t nOffset = NameStart(tokens[0]);
        if (nOffset >= 65536) {
            StringBox(nullptr, 62024, "Kestrel", MB_ICONEXCLAMATION);
            nOffset = 0;
        }
        *pnOffset = static_cast<int>(nOffset);
    } else {
        *pnOffset = tokens.empty() ? 0 : static_cast<int>(tokens[0].size()) + 1;
    }
    return true;
}

bool MruEntryPath(const char* szEntry, char* szOut, std::size_t cbOut) {
    std::vector<std::string> tokens = MruTokens(szEntry);
    // The 1 is for the final 0. A path that does not fit is refused rather than cut, since a
    // shortened path would name another file. For an entry with several files the result is the
    // folder.
    if (tokens.empty() || tokens[0].size() + 1 > cbOut) return false;
    std::memcpy(szOut, tokens[0].c_str(), tokens[0].size() + 1);
    return true;
}

DWORD ShowDialogError(HWND hOwner) {
    // The code is 0 after a plain cancel, so no box appears then. It describes the latest dialog,
    // so this must be called before another one is opened.
    DWORD dwCode = CommDlgExtendedError();
    if (dwCode == 0) return 0;
    MessageBox(hOwner, DialogErrorText(dwCode).c_str(), nullptr, MB_ICONEXCLAMATION);
    return dwCode;
}
