// The Terminal record: everything about one connection to a target, owned by its terminal
// window from WM_CREATE to the end of WM_DESTROY and reachable through window word 0.
// Each group of fields belongs to the subsystem that names it; the record is zero-filled
// at creation and the listed initial values are set by CreateTerminalRecord.
#pragma once

#include <cstdint>
#include <memory>

#include "app/statusbar.h"
#include "app/timers.h"
#include "emulation/emulation_state.h"
#include "net/host_list.h"
#include "net/net_socket.h"
#include "platform/paint.h"
#include "platform/serial_port.h"
#include "platform/text_pattern.h"
#include "platform/thread.h"
#include "platform/wintypes.h"
#include "target/command_executor.h"
#include "target/file_transfer.h"

// Screen ring geometry.
constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;
// The default number of scrollback rows; a terminal's own is nScrollbackRows.
constexpr int SCROLLBACK_ROWS = 780;
constexpr int RING_LINES = SCREEN_ROWS + SCROLLBACK_ROWS; // 805
constexpr int LINE_LEN = SCREEN_COLUMNS + 1;              // 80 columns and a terminating 0
// Vector moves at a line may reach this far past the ring's last line; they keep what
// they do not write.
constexpr int RING_SLACK = 2 * LINE_LEN;
// The range of a terminal's nScrollbackRows.
constexpr int SCROLLBACK_ROWS_MIN = SCROLLBACK_ROWS;
constexpr int SCROLLBACK_ROWS_MAX = 100000;

// Cell attribute bits.
constexpr BYTE ATTR_UNDERLINE = 0x01;
constexpr BYTE ATTR_REVERSE = 0x02;
constexpr BYTE ATTR_BLINK = 0x04;
constexpr BYTE ATTR_MARKED = 0x08;
constexpr BYTE ATTR_CURSOR = 0x10;
// A line's flag (KsLineFlag): its cells' attribute when all 80 share it, else this bit.
constexpr BYTE LINE_MIXED = 0x80;

constexpr int TX_BUFFER_LEN = 8192;
// Slot 1 holds a whole block with every 255 doubled for Telnet, so a block goes out in one
// send.
constexpr int TX_SLOT1_LEN = 2 * TX_BUFFER_LEN;
constexpr int RX_BUFFER_LEN = 8192;

// Connection kinds (nKind).
constexpr int KIND_COM_BASE = 100; // COM n is n + 100
constexpr int KIND_TELNET = 200;
constexpr int KIND_DIAL = 40016;
constexpr int KIND_MORE = 40017;

// Program-defined messages of the terminal window.
constexpr UINT WM_TERM_ERROR = WM_APP + 1000;
constexpr UINT WM_TELNET_SOCKET = WM_APP + 1001;
constexpr UINT WM_OPEN_CONNECTION = WM_APP + 1002;
constexpr UINT WM_SERVER_SOCKET = WM_APP + 1005;
constexpr UINT WM_LISTENER_SOCKET = WM_APP + 1006;
constexpr UINT WM_TELNET_HOSTNAME = WM_APP + 1007;
constexpr UINT WM_SERVER_HOSTNAME = WM_APP + 1008;
// Sent to the frame by a closing terminal that is not Telnet; wParam points at szName.
constexpr UINT WM_FRAME_TERM_CLOSED = WM_APP + 1011;

// Engine flag bits.
constexpr int ENGINE_DISPLAY = 0x01;
constexpr int ENGINE_FILE_OPERATION = 0x02;
// A command file runs: the terminal stays busy between its steps.
constexpr int ENGINE_BATCH = 0x04;

// ---- File selection and capture sizes
constexpr int FILE_KINDS = 5;
constexpr int FILE_KIND_SEND = 0;
constexpr int FILE_KIND_LOAD = 1;
constexpr int FILE_KIND_GET = 2;
constexpr int FILE_KIND_CAPTURE = 3;
constexpr int FILE_KIND_BATCH = 4;
constexpr int MRU_ENTRIES = 10;
constexpr int FILE_LIST_LEN = 2048;
constexpr int MAX_FILE_PATH = 517;
constexpr int CAPTURE_BUF_LEN = 1024;

// What one kind of file dialog remembers between runs.
struct FileDialogBlock {
    char szInitialDir[MAX_FILE_PATH] = {};
    bool bDirSet = false;                 // the initial directory has been chosen for this kind
    int nFilterIndex = 1;                 // 1-based
    char szLastFiles[FILE_LIST_LEN] = {}; // names of the last selection, 0-separated
    char szMru[MRU_ENTRIES][FILE_LIST_LEN] = {}; // most recent first, in quoted form
    bool bMruChosen = false;                     // the MRU button was used in the current dialog
};
// ---- end of file selection and capture sizes

struct OVERLAPPED {
    HEVENT hEvent = nullptr;
};

// Growable text buffer; nLength counts the terminating 0.
struct TextBuffer {
    std::unique_ptr<char[]> pText;
    int nCapacity = 0;
    int nLength = 0;
};

struct Terminal {
    // Window and identity.
    HWND hWnd = nullptr;
    HWND hPortStateDlg = nullptr;
    int nKind = 0;
    int nAutoStart = 0;
    char szTag[7] = {};

    // Screen ring: nRingLines (25 screen rows and nScrollbackRows) lines of 81 characters
    // and attributes, and RING_SLACK bytes after the last line for vector moves near it.
    int nScrollbackRows = SCROLLBACK_ROWS;
    int nRingLines = RING_LINES;
    std::unique_ptr<char[]> pScreenChars;
    std::unique_ptr<BYTE[]> pScreenAttrs;
    // Arrival time of each ring line: milliseconds of the local day plus 1, 0 for none
    // (terminal/time_stamps.cpp).
    std::unique_ptr<std::uint32_t[]> pLineStamps;
    int nTopLine = 0;
    // The emulations write the cursor row in place; this is set once they have, and cleared
    // when the cursor leaves the row. A row left modified is repainted.
    bool bLineBufModified = true;
    // What the cursor cell is owed: its attribute reads as (cell & nCursorKeep) | nCursorSet.
    // The cursor's mark (ATTR_CURSOR) and a change of attribute at the cursor are mostly
    // followed by a write over the cell, so they are stored only when something else comes
    // first (KsSettleCursorCell). Neither touches ATTR_MARKED.
    BYTE nCursorKeep = 0xFF;
    BYTE nCursorSet = 0;
    // A field space owed to the cell left of the cursor, only while text follows it in the
    // chunk: the print run writes it with the text (emulation/emulation_steps.h).
    bool bFieldSpaceDue = false;
    BYTE nFieldSpaceAttr = 0;
    char cFieldSpaceChar = ' ';
    int nCursorCol = 0;
    int nCursorRow = 0;
    bool bCursorVisible = true;
    int nColumns = SCREEN_COLUMNS;
    int nRows = SCREEN_ROWS;

    bool bAttrBatchOpen = false;
    bool bTextInvalidInBatch = false; // the open batch has invalidated the whole text area
    // While it has: the screen cells (rows 0..24, columns 0..80) whose rectangle lies inside
    // the text area, for the view they were found with (screen_ring.cpp).
    struct {
        int nViewRow = 0, nViewCol = 0, nRowLo = 1, nRowHi = 0, nColLo = 1, nColHi = 0;
        RECT rcText{};
        int nCharWidth = 0, nCharHeight = 0, nRowsVisible = 0;
    } insideText;

    // Link buffers.
    int nTxState = 0;
    std::unique_ptr<char[]> pTxSlot1;
    int nTxLen1 = 0;
    std::unique_ptr<char[]> pTxSlot2;
    int nTxLen2 = 0;
    std::unique_ptr<char[]> pRxBuffer;
    int nRxLen = 0;

    // Serial link.
    void* hPort = nullptr;
    OVERLAPPED ovlEvent;
    OVERLAPPED ovlRead;
    OVERLAPPED ovlWrite;
    char szName[80] = {};
    char szComSettings[80] = {};
    bool bPortOpen = false;
    bool bPortLost = false;
    bool bAutoReopen = false;
    int nXoffTicks = 0;

    // COM server and Telnet.
    NetSocket netTelnet;
    NetSocket netListener;       // the COM server's listening socket
    NetSocket netServer;         // the COM server's client
    bool bTelnetAutoCmd = false; // send ^A after the target's Telnet banner
    int nTelnetFilterState = 0;
    // Per option, what the filter last answered for the peer's side (WILL/WONT) and for
    // ours (DO/DONT): TELNET_OPTION_UNKNOWN, _OFF or _ON.
    unsigned char telnetPeerOption[256] = {};
    unsigned char telnetOwnOption[256] = {};
    // The COM-PORT-OPTION sub-negotiation being received; a longer one keeps its start.
    char telnetSub[16] = {};
    int nTelnetSubLen = 0;
    // The Telnet connection's host entry and options, the result areas of the two reverse
    // look-ups, and the COM server's state.
    HostRecord telnetHost;
    int bTelnetClearArp = 0;
    int bTelnetDontNagle = 0;
    int bTelnetUseKeepAlive = 0;
    char szTelnetHostEnt[2048] = {};
    char szServerHostEnt[2048] = {};
    char szServerText[256] = {};
    char serverRxBuffer[1024] = {};
    int nServerPending = 0;

    // Command engine.
    int nEngineFlags = ENGINE_DISPLAY;
    int nOperatingState = 0;
    int nCommand = 0;
    int nFileDialogCommand = 0; // the kind of the file dialog open or last shown
    bool bAbortRequest = false;
    int nTimeOutFactor = 4;
    int nTxAutoXon = 1;
    char szCommandLine[255] = {}; // also the end text of a receive
    char szArgument[256] = {};    // marked text of the Orvex menu commands
    int nCommandLen = 0;
    int nEchoPos = 0;
    int nTickCounter = 0;
    int nQuietCounter = 0;
    int nRetryCounter = 0;
    int bPromptSeen = 0;
    int nDeferredError = 0;
    int bFirstLfSeen = 0; // a receive's first line end before its data
    char szEndMarker[256] = {};
    char szScanLine[256] = {};
    int nScanLineLen = 0;
    char szMessageLine[256] = {};
    int nRemainingFiles = 0;
    int nBatchLevel = 0;
    bool bEngineTick = false;
    int nRefusedChar = 256; // first character of a refused command line (statistics)
    FileTransfer transfer;
    // The target's new line settings for command 280, the dialog waiting for them and the
    // ticks until it is told to switch the PC side.
    HWND hBaudDialog = nullptr;
    unsigned nTargetBaud = 0;
    int nTargetByteSize = 8;
    int nTargetStopBits = 0; // 0 one, 1 one and a half, 2 two
    int nTargetParity = 0;   // 0 none, 1 odd, 2 even
    int nBaudCountdown = 0;

    // Emulation.
    int nEmulationKind = EMUL_TELEVIDEO;
    EmulationState emulation;
    char szModemInitString[2048] = {}; // "ModemInitString", sent before dialling

    // Marking: the marked range in reading order, both ends inclusive; nMarkMoving tells
    // which end follows the mouse (0 none, 1 the start, 2 the end). lastCopy holds the
    // marked text saved when it was about to leave the scrollback.
    TextBuffer lastCopy;
    bool bMarking = false;
    int nMarkStartCol = 0;
    int nMarkStartRow = 0;
    int nMarkEndCol = 0;
    int nMarkEndRow = 0;
    int nMarkMoving = 0;
    // Time stamps: the gutter that shows them and its width in pixels (0 while off), whether
    // Copy all gives them, and the received chunk being shown: its time, the lines it has
    // scrolled in and where the cursor was.
    bool bTimeStamps = false;
    bool bCopyTimeStamps = false;
    int nGutterWidth = 0;
    std::uint32_t dwChunkStamp = 0;
    int nChunkScrolls = 0;
    int nChunkStartRow = 0; // the cursor row when the chunk came
    // Find bar: open, the pattern of its query (null: empty or invalid), the match looked at
    // (row and columns from..to-1; nFindTo 0: none), and whether the view keeps that match
    // in sight instead of following the output.
    bool bFindOpen = false;
    HPATTERN hFindPattern = nullptr;
    int nFindRow = 0;
    int nFindFrom = 0;
    int nFindTo = 0;
    bool bViewHeld = false;
    // Mouse: a press in the text area not yet turned into a marking, its cell (column,
    // row, column, row), and the capture of the mouse while dragging.
    bool bPressPending = false;
    RECT rcPress;
    bool bMouseCaptured = false;

    // Rendering state.
    BYTE nBlinkDivider = 1;
    bool bBlinkPhase = true;
    bool bCursorSteady = false;
    bool bCursorBlock = true;
    LOGFONT lfFont;
    LOGFONT lfFontSaved;
    COLORREF crChosen = 0; // colour of the last font dialog; black until it is used
    HFONT hFont = nullptr;
    COLORREF crText = 0;
    char szFontSection[80] = {};
    // Colour schemes; bKeyOn is also the key-switch position (kiosk/key_switch.cpp).
    bool bKeyOn = false;
    bool bSchemeGreen = false;
    bool bSchemeGrey = false;
    bool bSchemeAmber = false;
    bool bSchemeInverse = false;
    HCURSOR hCursor = nullptr;

    // Capture.
    bool bCaptureOn = false;
    bool bCaptureScreenMode = false;
    char szPasteFile[520] = {};
    bool bPasteFile = false;

    // ---- File selection, MRU lists and capture files (target/file_dialogs, terminal/capture)
    // One block per dialog kind: Send, Load, Receive, Capture, Batch (FILE_KIND_*).
    FileDialogBlock fileKinds[FILE_KINDS];
    char szFileSection[80] = {}; // settings section of the blocks (port name or Telnet host)
    // The dialog result shared by all kinds: one full path, or a directory followed by
    // names, each terminated by a 0, with an empty name at the end.
    char szFileNames[FILE_LIST_LEN] = {};
    int nFileOffset = 0; // offset of the first name in szFileNames
    char szFileTitle[FILE_LIST_LEN] = {};
    char szMruText[FILE_LIST_LEN] = {}; // the entry taken with a dialog's MRU button
    int nMruTextLen = 0;
    char szPresetList[FILE_LIST_LEN] = {}; // last files, quoted, for the name field
    HWND hFileDlg = nullptr;               // the open file dialog's option panel
    // The selection the file operations work through.
    char szSelectionDir[MAX_FILE_PATH] = {}; // ends in "/"
    int nNextEntry = 0;                      // offset of the next name in szFileNames
    int nFileCount = 0;
    int nFilesRemaining = 0;
    // Send and Load options of the dialogs.
    bool bSendRaw = false; // "SendRtos" 0
    bool bSendEof = false; // "SendEOF"
    bool bKeepSendingOnRx = false;
    char szSendDir[256] = {};
    bool bLoadX = false;
    char szLoadAddress[256] = {};
    char szLoadParas[256] = {};
    // Capture settings; the flags above say whether capture runs and in screen mode.
    char szCaptureFile[MAX_FILE_PATH + 1] = {}; // empty: capture is off
    bool bCaptureAppend = false;
    bool bCaptureEmul = false;
    bool bCaptureAscii = false; // 1 once the settings are read
    bool bCaptureRaw = false;
    bool bCaptureHex = false;
    bool bCaptureAuto = false;
    bool bCaptureDayfile = false;
    bool bCaptureDlgOpen = false;
    int nCaptureDayYear = 0; // local year and day of the year of the current day file
    int nCaptureDayOfYear = 0;
    char szDayPrefix[8] = {}; // "yymmdd_" of the current day file
    char captureBuf[CAPTURE_BUF_LEN] = {};
    int nCaptureLen = 0;
    bool bLastWasCR = false;
    // ---- end of file selection and capture

    // Screen geometry and view.
    int nCharWidth = 8;
    int nCharHeight = 16;
    int nTextWidth = 0;
    int nTextHeight = 0;
    RECT rcClient;
    RECT rcText;
    int nStatusBarHeight = 0;
    // The window's own status bar and the indices of its fields.
    StatusBar statusBar;
    int nStatusConnection = -1;
    int nStatusServer = -1;
    int nStatusTransferA = -1;
    int nStatusTransferB = -1;
    int nStatusProgress = -1;
    int nStatusCapture = -1;
    int nViewRow = 0;
    int nViewCol = 0;
    int nViewRowMin = -(SCROLLBACK_ROWS - 1); // -(nScrollbackRows - 1) once laid out
    int nViewRowMax = 0;
    int nViewColMax = 0;
    int nRowsVisible = SCREEN_ROWS;
    int nColsVisible = SCREEN_COLUMNS;
    bool bThumbTracking = false;
    int nWheelAccumulator = 0;
    // Outer fill regions of the paint: left and right margins, below the text, bottom band.
    RECT rcFillLeft;
    RECT rcFillRight;
    RECT rcFillBelow;
    RECT rcFillBand;

    // I/O fairness throttle: the budget grows by one per message, is refilled by paint and
    // costs two per I/O notification; an exhausted budget defers the notification.
    int nMsgBudget = 100;
    int nDeferTicks = 0;
    UINT uDeferMsg = 0;
    WPARAM wDeferParam = 0;
    LPARAM lDeferParam = 0;

    // Connection state the menu rules read; the network layer takes these over.
    bool bServerClient = false;    // the COM server has a connected client
    bool bServerListening = false; // the COM server listens for a client
    bool bTelnetOpen = false;      // the Telnet socket is open
    bool bRemoteSerial = false;    // a Telnet terminal on a serial port of an access server

    // Miscellaneous.
    bool bBreak = false;
    bool bErrorPending = false;

    // Connection I/O: line settings, the last ClearCommError, the pending wait's mask,
    // statistics of the receive path and the per-terminal keys of the connection step.
    DCB dcb;
    DWORD dwDcbFlags = 0;
    DWORD dwCommErrors = 0;
    COMSTAT comStat;
    DWORD dwEvtMask = 0;
    long nRxTotal = 0;
    long nRxReads = 0;
    int nRxMaxChunk = 0;
    int nRxMaxWant = 0;
    long nTxTotal = 0;
    int nTxEmptyDropped = 0;
    int nTxEmptyAdded = 0;
    int nRxCharAdded = 0;
    // Port state dialog: the outputs as it last set them and its pulse countdowns in ticks.
    bool bRtsOn = false;
    bool bDtrOn = false;
    int nRtsPulse = 0;
    int nDtrPulse = 0;
    int nBreakPulse = 0;
    // Line settings chosen in the settings dialog, applied once the target has switched.
    DCB dcbPending;
    bool bStorePending = false;
    WORD wServerPort = 0; // network byte order
    int nAutostartServer = 0;
    int nServerRfc2217 = 0; // the COM server speaks the Telnet COM-PORT-OPTION

    // Where a terminal without a link sends its bytes (replay tool, tests); null otherwise.
    void (*pfnDataSink)(Terminal* t, const char* pData, int nLen) = nullptr;

    // ---- Command file (target/command_executor): the file running on this terminal.
    CommandFileRunPtr pCommandFile;
    // ---- end of command file
};

// The record behind a terminal window, or null (before WM_CREATE, after WM_DESTROY).
Terminal* TerminalOfWindow(HWND hWnd);

// Allocates the record and its six buffers, fills the screen with spaces and stores the
// record in window word 0 (when hWnd is given). Returns null when an allocation fails.
// A record made without a window serves the windowless tools and tests.
Terminal* AllocTerminal(HWND hWnd);
// Gives the ring room for nRows scrollback rows (clamped to SCROLLBACK_ROWS_MIN..MAX): the
// screen and the newest scrollback rows that fit are kept, a marking and the find match are
// dropped, the view returns to the end. False when the new ring cannot be allocated (the old
// one stays).
bool ResizeScrollback(Terminal* t, int nRows);
// Releases the record's buffers and the record; clears window word 0.
void FreeTerminal(Terminal* pTerminal);
