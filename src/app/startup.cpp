/*
 * Brings the program up, runs its message loop and takes it down again. KestrelMain carries one
 * flag, bContinue, through the steps: a failed step clears it, the steps that test it are skipped,
 * and control still reaches the release code at the end. Only a failed window class registration
 * returns at once. The results live in globals, so the order counts: language and sockets before
 * the menus, the program path before the names and version, the command line before the settings
 * file, and the watcher before the frame window.
 */
#include "app/startup.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "app/cmdline.h"
#include "app/errors.h"
#include "app/frame.h"
#include "app/menu_state.h"
#include "app/resources.h"
#include "app/services.h"
#include "app/settings.h"
#include "app/timers.h"
#include "net/net_socket.h"
#include "platform/accel.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "platform/version.h"
#include "platform/window.h"
#include "serial/watcher.h"
#include "terminal/terminal_window.h"
#include "update/live_update.h"

// Compares exactly n bytes without looking for a terminator, so both strings must have that many.
// The casts are needed because toupper is undefined for negative char values, which bytes above
// 127 can be.
static bool EqualsIgnoringCase(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// For "/opt/ksx/ksx" the title becomes "KSX", bBackspaceIsBel is set, and szExeDir becomes
// "/opt/ksx/" with its trailing slash. szExePath must be filled first.
void DeriveProgramNames() {
    const char* szSlash = std::strrchr(szExePath, '/');
    const char* szTitle = szSlash ? szSlash + 1 : szExePath;
    std::size_t n = 0;
    for (; szTitle[n] && n < MAX_PATH_LEN - 1; ++n)
        szExeTitle[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(szTitle[n])));
    szExeTitle[n] = 0;
    // "KSX" is the variant whose Backspace sends BEL; on Linux the file has no ".EXE".
    bBackspaceIsBel =
        std::strcmp(szExeTitle, "KSX") == 0 || std::strcmp(szExeTitle, "KSX.EXE") == 0;
    // The program title is cut at the first dot, so "KSX.EXE" gives "KSX"; szExeTitle keeps the
    // full name for the search below.
    std::strcpy(szAppTitle, szExeTitle);
    if (char* p = std::strchr(szAppTitle, '.')) *p = 0;
    std::strcpy(szExeDir, szExePath);
    // The directory ends where the last occurrence of the title starts (searched from the
    // second character, ignoring case).
    std::size_t nTitle = std::strlen(szExeTitle);
    std::size_t nPath = std::strlen(szExeDir);
    // Starts at the last place the title fits and walks back, so the file name is found before a
    // folder of the same name: in "/opt/ksx/ksx" the search begins at 12 - 3 = 9 and matches
    // there, not at 5. The nTitle test keeps an empty title from matching.
    for (std::size_t i = nPath >= nTitle ? nPath - nTitle : 0; nTitle && i >= 1; --i) {
        if (EqualsIgnoringCase(szExeDir + i, szExeTitle, nTitle)) {
            szExeDir[i] = 0;
            break;
        }
    }
}

namespace {

// A settings file the reader refuses leaves every key at its default; the user is told why.
void ReportUnusableSettingsFile() {
    std::uint64_t nSize = 0;
    switch (CheckSettingsFile(szIniFile, &nSize)) {
    case SettingsFileState::Usable: break;
    case SettingsFileState::TooLarge:
        // The casts fix the types the variable arguments are passed as. The shift turns the limit
        // from bytes into MiB, 4 for the present limit.
        StringBox(nullptr, 65300, "Kestrel", MB_ICONEXCLAMATION, szIniFile,
                  static_cast<unsigned long long>(nSize),
                  static_cast<unsigned>(SETTINGS_FILE_LIMIT >> 20));
        break;
    case SettingsFileState::NotRegular:
        StringBox(nullptr, 65301, "Kestrel", MB_ICONEXCLAMATION, szIniFile);
        break;
    case SettingsFileState::Unreadable:
        StringBox(nullptr, 65302, "Kestrel", MB_ICONEXCLAMATION, szIniFile);
        break;
    }
}

} // namespace

// Needs wLanguage and bWinsockAvailable set beforehand. The popups are handles into the loaded
// menus and are usable only as long as those menus exist.
void LoadMenus() {
    hMenuFrame = LoadLocalizedMenu(10);
    hMenuTerminal = LoadLocalizedMenu(15);
    hMenuContext = LoadLocalizedMenu(45);
    hMenuMarked = LoadLocalizedMenu(35);
    hContextPopup = GetSubMenu(hMenuContext, 0);
    hMarkedPopup = GetSubMenu(hMenuMarked, 0);
    for (int i = 0; i < 6; ++i)
        hTerminalPopups[i] = GetSubMenu(hMenuTerminal, i);
    for (int i = 0; i < 2; ++i)
        hFramePopups[i] = GetSubMenu(hMenuFrame, i);
    if (!bWinsockAvailable) {
        for (HMENU hMenu : {hMenuTerminal, hMenuFrame})
            if (hMenu) EnableMenuItem(hMenu, 200, MF_BYCOMMAND | MF_GRAYED);
    }
    ShowMenuHelp(0);
}

// Only the four loaded menus are destroyed; the popups came from them through GetSubMenu and are
// just cleared, so that no stale handle remains. A second call finds nulls and does nothing.
void ReleaseMenus() {
    for (HMENU* p : {&hMenuFrame, &hMenuTerminal, &hMenuContext, &hMenuMarked}) {
        if (*p) DestroyMenu(*p);
        *p = nullptr;
    }
    for (HMENU& h : hTerminalPopups)
        h = nullptr;
    for (HMENU& h : hFramePopups)
        h = nullptr;
    hContextPopup = nullptr;
    hMarkedPopup = nullptr;
}

int KestrelMain(int argc, char** argv) {
    bool bContinue = true;
    // Taken before any other start-up work, because RemoveStaleSettingsParts later gets it as the
    // start time of this run.
    std::int64_t nStartSeconds = GetUnixSeconds();
    nScreenColumns = 80;
    nScreenRows = 25;
    szRestartCommand[0] = 0;
    // The command line is ours as the process got it; Qt takes its own options out of argv.
    std::vector<char*> args(argv, argv + argc);
    // Also needs the untouched arguments, so it must stay ahead of PlatformInit.
    SetRestartArguments(argc, argv);

    // Without a display the command line still runs (its usage text goes to standard
    // error), but no window can be made.
    bool bDisplay = PlatformInit(argc, argv);
    hArrowCursor = LoadCursor(IDC_ARROW);
    hIBeamCursor = LoadCursor(IDC_IBEAM);
    hHandCursor = LoadCursor(IDC_HAND);
    if (!RegisterWindowClass("KSFRAME32", KsFrameProc, CS_HREDRAW | CS_VREDRAW, 0)) {
        ErrorBox(nullptr, GetLastError(), "Kestrel: RegisterClass KsFrameProc");
        return 0;
    }
    // The extra window bytes leave room for one pointer per window.
    if (!RegisterWindowClass("Kestrel32", KestrelProc, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                             sizeof(void*))) {
        ErrorBox(nullptr, GetLastError(), "Kestrel: RegisterClass KestrelProc");
        return 0;
    }
    wLanguage = LanguageFromUiLanguage(GetUserUiLanguage());
    if (wLanguage == LANG_GERMAN_ID) SetToolkitLanguage("de");
    SetMessageBoxDefaultCaption(LocalizedString(65000).c_str());
    // The text of a button lies at 65010 plus its result code, so with the Windows values IDOK (1)
    // to IDNO (7) the strings are 65011 to 65017.
    for (int nResult = IDOK; nResult <= IDNO; ++nResult)
        SetMessageBoxButtonText(nResult, LocalizedString(65010 + nResult).c_str());
    nHelpContext = 0;
    bKeyDown = 0;
    dwLastClockTick = 0;
    SetDefaultOptionFlags();

    // Must come before LoadMenus, which grays item 200 according to this result.
    bWinsockAvailable = LoadWinsock() != 0;
    LoadMenus();
    nOpenTerminals = 0;
    nNextTerminalSlot = 0;
    hAccel = LoadAccelerators("MdiAccel");
    if (!hAccel) {
        ErrorBox(nullptr, GetLastError(), "Kestrel: LoadAccelerators");
        bContinue = false;
    }
    szAppDataDir = AppDataFolder(&nAppDataDirLen);

    if (!GetProgramPath(szExePath, sizeof szExePath)) {
        ErrorBox(nullptr, GetLastError(), "Kestrel: GetModuleFileName");
        bContinue = false;
    }
    if (bContinue) DeriveProgramNames();
    std::strcpy(szVersion, "?????");
    if (bContinue) ReadProductVersion(szExePath, szVersion, sizeof szVersion);
    // With the program name alone there is nothing to parse. A result of 0 from the parser ends
    // the start-up but still goes through the release steps.
    if (bContinue && args.size() > 1)
        bContinue = ParseCommandLine(static_cast<int>(args.size()), args.data()) != 0;
    if (bContinue && !bDisplay) {
        StringBox(nullptr, 62103, nullptr, MB_ICONSTOP);
        bContinue = false;
    }

    // A file named on the command line wins. Otherwise the usual places are searched, and if that
    // finds nothing the bare name is used, which the profile functions look up in WindowsFolder.
    if (!bIniFromCommandLine &&
        !LocateSettingsFile(szIniFile, sizeof szIniFile, "kestrel.ini", "Corax", true))
        std::strcpy(szIniFile, "kestrel.ini");
    if (bContinue) {
        RemoveStaleSettingsParts(szIniFile, nStartSeconds);
        ReportUnusableSettingsFile();
    }

    // A live update in progress hands over between program instances here.
    if (bContinue) {
        WaitForPreviousInstance();
        if (!FinishUpdate()) bContinue = false;
    }
    if (bContinue) bExeDirWritable = ProgramFolderWritable();

    // Dialling needs a default modem port. Without one the mode is switched off with a message,
    // and the program starts normally.
    if (bContinue && bDialMode) {
        GetPrivateProfileString("Modem", "DefaultModemPort", "", szDefaultModemPort,
                                sizeof szDefaultModemPort, szIniFile);
        if (!szDefaultModemPort[0]) {
            bDialMode = false;
            StringBox(nullptr, 62045, "KESTREL - dial parameter", MB_OK);
        }
    }

    TakeTimeBase();
    InstallTerminalServices();
    bool bWatcher = false;
    if (bContinue) {
        std::srand(static_cast<unsigned>(GetUnixSeconds()));
        bWatcher = StartWatcher();
    }
    if (bWatcher) {
        // The frame window is made only when the watcher answers the check with 2; any other
        // answer shows a message and goes straight to StopWatcher.
        if (SendThreadCommand(CTC_CHECK, nullptr, nullptr) == 2) {
            bIoDeferred = 0;
            DWORD dwStyle = WS_OVERLAPPEDWINDOW;
            if (bKioskMode) dwStyle &= ~(WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
            hFrame = CreateFrameWindow("KSFRAME32", "KESTREL32 Test", dwStyle, hMenuFrame, nullptr);
            if (!hFrame) {
                SystemErrorBox(nullptr, 61867);
            } else {
                InstallAccelerators(hFrame, hAccel);
                ShowWindow(hFrame, SW_SHOWNORMAL);
                RunMessageLoop();
            }
        } else {
            StringBox(nullptr, 61868, nullptr, MB_ICONEXCLAMATION);
        }
        // Reached from each branch once StartWatcher succeeded, including a failed check or a
        // frame that could not be made.
        StopWatcher();
    }
    ReleaseMenus();
    DestroyAcceleratorTable(hAccel);
    hAccel = nullptr;
    // Comes after the watcher has stopped and the menus are gone, so this instance no longer runs
    // its watcher when the next one starts.
    StartNextInstance();
    delete[] szAppDataDir;
    szAppDataDir = nullptr;
    PlatformShutdown();
    return 0;
}
