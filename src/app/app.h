// Program-wide state. Written by start-up (and the command line, settings lookup and frame
// where noted); every other folder only reads it. One instance per process.
#pragma once

#include "platform/accel.h"
#include "platform/wintypes.h"

constexpr int MAX_PATH_LEN = 517;

constexpr WORD LANG_GERMAN_ID = 0x0407;
constexpr WORD LANG_ENGLISH_ID = 0x0409;

extern int nScreenColumns;
extern int nScreenRows;
extern WORD wLanguage;
extern bool bWinsockAvailable;

extern char szExePath[MAX_PATH_LEN];
extern char szExeTitle[MAX_PATH_LEN];
extern char szAppTitle[MAX_PATH_LEN];
extern char szExeDir[MAX_PATH_LEN];
extern bool bBackspaceIsBel;
extern char szVersion[256];
// The user's configuration folder with a trailing "/", or null before it is known.
extern char* szAppDataDir;
extern int nAppDataDirLen;
extern char szIniFile[MAX_PATH_LEN];
extern bool bIniFromCommandLine;

extern bool bDialMode;
extern char szDialNumber[MAX_PATH_LEN];
extern char szDefaultModemPort[MAX_PATH_LEN];
extern bool bExeDirWritable;
extern char szRestartCommand[2585];

extern HWND hFrame;
extern HWND hMdiClient;

// Menus loaded at start-up and their kept popups.
extern HMENU hMenuFrame;         // menu 10
extern HMENU hMenuTerminal;      // menu 15
extern HMENU hMenuContext;       // menu 45
extern HMENU hMenuMarked;        // menu 35
extern HMENU hTerminalPopups[6]; // popups 0-5 of menu 15; 0 is its Terminal popup
extern HMENU hFramePopups[2];    // popups 0-1 of menu 10; 0 is its Terminal popup
extern HMENU hContextPopup;      // popup 0 of menu 45
extern HMENU hMarkedPopup;       // popup 0 of menu 35

extern HACCEL hAccel; // the table "MdiAccel"

extern HCURSOR hArrowCursor;
extern HCURSOR hIBeamCursor;
extern HCURSOR hHandCursor;

extern int nOpenTerminals;
extern int nNextTerminalSlot;
extern short bIoDeferred;
extern int nHelpContext;
extern int bKeyDown;
extern DWORD dwLastClockTick;

// Option flags of the command line; upper-case letter switches on, lower case off.
extern bool bBatchEnabled;      // B
extern bool bFlashEnabled;      // F
extern bool bLiveUpdateEnabled; // U
extern bool bDynamicPortScreen; // P
extern bool bDynamicPortMenu;   // T
extern bool bKioskMode;         // K
extern bool bTarvik9Mode;       // M
extern bool bPraxenMode;        // R

// The language rule of start-up: German variants of the user's UI language give 0x0407.
WORD LanguageFromUiLanguage(WORD wUiLanguage);
void SetDefaultOptionFlags();
