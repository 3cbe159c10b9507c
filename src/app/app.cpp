/*
 * Defines the process-wide variables with the values they hold before start-up fills them in; text
 * buffers without an initialiser start empty because they have static storage. The two functions
 * at the end reduce a UI language to German or English and put the option flags back to their
 * starting values.
 */
#include "app/app.h"

#include "app/statusbar.h"

int nScreenColumns = 80;
int nScreenRows = 25;
WORD wLanguage = LANG_ENGLISH_ID;
bool bWinsockAvailable = false;

char szExePath[MAX_PATH_LEN];
char szExeTitle[MAX_PATH_LEN];
char szAppTitle[MAX_PATH_LEN];
char szExeDir[MAX_PATH_LEN];
bool bBackspaceIsBel = false;
char szVersion[256];
char* szAppDataDir = nullptr;
int nAppDataDirLen = 0;
char szIniFile[MAX_PATH_LEN];
bool bIniFromCommandLine = false;

bool bDialMode = false;
char szDialNumber[MAX_PATH_LEN];
char szDefaultModemPort[MAX_PATH_LEN];
bool bExeDirWritable = false;
char szRestartCommand[2585];

HWND hFrame = nullptr;
HWND hMdiClient = nullptr;

HMENU hMenuFrame = nullptr;
HMENU hMenuTerminal = nullptr;
HMENU hMenuContext = nullptr;
HMENU hMenuMarked = nullptr;
HMENU hTerminalPopups[6];
HMENU hFramePopups[2];
HMENU hContextPopup = nullptr;
HMENU hMarkedPopup = nullptr;
HACCEL hAccel = nullptr;

HCURSOR hArrowCursor = nullptr;
HCURSOR hIBeamCursor = nullptr;
HCURSOR hHandCursor = nullptr;

int nOpenTerminals = 0;
int nNextTerminalSlot = 0;
short bIoDeferred = 0;
int nHelpContext = 0;
int bKeyDown = 0;
DWORD dwLastClockTick = 0;
StatusMetrics statusMetrics;

bool bBatchEnabled = false;
bool bFlashEnabled = false;
bool bLiveUpdateEnabled = true;
bool bDynamicPortScreen = true;
bool bDynamicPortMenu = true;
bool bKioskMode = false;
bool bTarvik9Mode = false;
bool bPraxenMode = false;

// The ids listed share the low byte 0x07 and differ only in region: 0x0C07 gives 0x0407, while
// 0x040C falls to English.
WORD LanguageFromUiLanguage(WORD wUiLanguage) {
    switch (wUiLanguage) {
    case 0x0407:
    case 0x0807:
    case 0x0C07:
    case 0x1007:
    case 0x1407: return LANG_GERMAN_ID;
    default: return LANG_ENGLISH_ID;
    }
}

// Repeats the initialisers above, so a changed default belongs in both places. bIniFromCommandLine
// and bDialMode are left alone; a caller that parses again resets them itself.
void SetDefaultOptionFlags() {
    bBatchEnabled = false;
    bFlashEnabled = false;
    bLiveUpdateEnabled = true;
    bDynamicPortScreen = true;
    bDynamicPortMenu = true;
    bKioskMode = false;
    bTarvik9Mode = false;
    bPraxenMode = false;
}
