// File transfer through the operating-command engine: Send copies PC files into the target's
// file system with its COPY task, Load feeds object files to LOAD or LOADX, Receive copies a
// target file into a PC file, and raw Send streams files without any shell command. Here are
// the command lines, the walk through the selected files, the streaming into the transmit
// path and the capture of received data up to its end text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "target/file_appender.h"

struct Terminal;

// What a file dialog hands the engine: the directory of the selected names and the options
// of the dialog (stored per connection section as "SendRtos", "SendEOF", "KeepSendingOnRX",
// "SendDir", "LoadX", "LoadAdress", "LoadParas").
struct FileSelection {
    // Directory part of the result, with a trailing "/" (empty when every name is a path).
    std::string sDirectory;
    // The selected names; a name that starts with "/" is a full path.
    std::vector<std::string> names;
    bool bRawSend = false;         // Send without shell commands
    bool bSendEof = false;         // raw Send: the end-of-file bytes after the last file
    bool bKeepSendingOnRx = false; // every received chunk restarts the send timeout
    bool bLoadX = false;           // Load with LOADX
    std::string sSendDir;          // target directory of a Send
    std::string sLoadAddress;      // hex digits become "AD <address> ", other text is kept
    std::string sLoadParas;        // further loader parameters
    // Receive: the full local path and its name part (the target file's name).
    std::string sLocalPath;
    std::string sFileTitle;
    // A file made by paste; deleted when the operation stops.
    bool bTemporary = false;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Per-terminal transfer state, embedded in the Terminal's command-engine group.
struct FileTransfer {
    FileSelection sel;
    bool bParasHaveDashes = false; // the loader parameters contain "--"
    std::size_t nNextEntry = 0;    // index of the next name in sel.names
    int nFileCount = 0;
    std::string sCurrentPath;
    std::string sTargetName;
    std::unique_ptr<std::FILE, FileCloser> pCurrentFile;
    std::int64_t nFilePosition = 0; // bytes of the current file taken by the transmit path
    bool bNewFile = false;
    std::unique_ptr<char[]> pReadBuffer; // one block read and not yet taken
    int nPending = 0;
    int nPendingOffset = 0;

    // Receive: data not yet written, kept for the life of the terminal.
    std::unique_ptr<char[]> pGetBuffer;
    int nGetCapacity = 0;
    int nGetFill = 0;
    int nScanPos = 0;
    int nMatchLen = 0;
    FileAppenderPtr pAppender;      // the local file while the receive stores into it
    std::int64_t nBytesWritten = 0; // handed to the file; once it is closed, in the file
    bool bWriteFailed = false;      // an append failed: the receive stores nothing more
};

constexpr int READ_BLOCK_LEN = 8192;
// Data goes to the file in blocks of most of this.
constexpr int GET_BUFFER_MIN = 256 * 1024 + 1;

// Takes over a selection for the operation that is about to start and counts its files.
void TakeFileSelection(Terminal* t, const FileSelection& sel);
// Command line := prefix + "COPY.Cp" + id + " /TYB/>" + target directory and the next
// file's target name (backslashes there become "/", a final "." is dropped).
void CopyCommand(Terminal* t, const char* szPrefix);
// Makes the next selected entry current and returns its target name.
const std::string& MakeNextFile(Terminal* t);
// End marker := prefix ("Cp" or "Ld") + terminal id + ":"; command line := the end text,
// the end marker + " (TERMI".
void TakeEndText(Terminal* t, const char* szPrefix);
// Load's command line; Receive's command line.
void LoadCommand(Terminal* t);
void ReceiveCommand(Terminal* t);
// Pushes as much of the current file as the transmit path takes; returns 0 when the file
// has been read completely (or could not be opened: error 15 and the operation stopped),
// otherwise the size of the block still pending. Resets *pnTickCounter when data went out
// before a refusal, so the send timeout measures stalls only.
int KsSendFile(Terminal* t, int* pnTickCounter);
// The current file is done: the next file, the end of file and the end text.
// Returns 1 when the engine must now wait for the termination line, 0 when it has ended.
int EndOfSendFile(Terminal* t);
// 0 ready, 1 no memory for the receive buffer, 2 the local file cannot be created.
int InitGetFile(Terminal* t);
// Stores received bytes up to the end text (t->szCommandLine); 1 when it was found or when
// the receive stores nothing (no buffer, a failed write), else 0.
int ReadToFile(Terminal* t, const char* pBytes, int nCount);
// Appends nCount buffered bytes (0: all) to the local file; returns the number handed over.
// A failed append raises error 6 and ends storing for this receive.
int FlushGet(Terminal* t, int nCount);
// Waits until what was handed over is in the local file and closes it; a failed append
// raises error 6 as FlushGet does. Nothing when no receive stores.
void FinishGet(Terminal* t);
// Closes the current file and deletes a paste's temporary file.
void EndFileTransfer(Terminal* t);
