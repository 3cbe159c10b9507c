/*
 * Moves file contents between the PC and the target while the operating-command engine decides
 * when. An operation begins with TakeFileSelection; CopyCommand, LoadCommand or ReceiveCommand
 * then forms the shell line. Outgoing data is read in blocks by KsSendFile, which is called
 * repeatedly until it returns 0, after which EndOfSendFile starts the next file or closes the
 * stream. Incoming data passes from InitGetFile through ReadToFile and FlushGet to the appender,
 * and FinishGet closes the local file. State between calls lives in t->transfer, while the
 * terminal's command line holds first the command and later the end text.
 */
#include "target/file_transfer.h"

#include <cctype>
#include <cstring>
#include <new>

#include "net/net_socket.h"
#include "platform/socket.h"
#include "platform/window.h"
#include "serial/transmit.h"
#include "target/error_codes.h"
#include "target/operating_command.h"
#include "terminal/clipboard.h"
#include "terminal/terminal.h"

namespace {

const char END_OF_FILE[] = {13, 4, 13};

void SetField(Terminal* t, int nIndex, const char* szText) {
    if (nIndex < 0) return;
    SetStatusText(&t->statusBar, nIndex, szText, szText[0] ? SBS_USED : SBS_HIDDEN);
}

void SetCommandLine(Terminal* t, const std::string& s) {
    std::snprintf(t->szCommandLine, sizeof t->szCommandLine, "%s", s.c_str());
    // Counted from the stored text, since snprintf may have cut a long line.
    t->nCommandLen = static_cast<int>(std::strlen(t->szCommandLine));
}

void DropFinalDot(std::string* s) {
    if (!s->empty() && s->back() == '.') s->pop_back();
}

// The name part of a path: after its last "/" or "\".
std::string NamePart(const std::string& sPath) {
    std::size_t n = sPath.find_last_of("/\\");
    return n == std::string::npos ? sPath : sPath.substr(n + 1);
}

// An empty text is not hex, so LoadCommand writes no "AD" without an address.
bool IsHexText(const std::string& s) {
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return !s.empty();
}

// Valid once TakeEndText has run, because the command line then holds the end text instead of a
// command.
int EndTextLength(const Terminal* t) {
    return t->nCommandLen;
}

// Compares exactly n bytes and does not stop at a 0, so the caller must have that many in the
// buffer.
bool SameNoCase(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Going on would leave a hole in the file: the receive ends here.
void WriteFailed(Terminal* t) {
    FileTransfer& x = t->transfer;
    x.nGetFill = 0;
    // The flag makes later ReadToFile and FlushGet calls return early, so error 6 is raised once
    // per receive. FinishGet has already noted the count and dropped the appender when it comes
    // here, hence the test below.
    x.bWriteFailed = true;
    if (x.pAppender) x.nBytesWritten = FileAppenderWritten(x.pAppender.get());
    PostTerminalError(t, 6, 0);
}

} // namespace

// With prefix "Cp" and tag "01" the marker is "Cp01:" and the end text "Cp01: (TERMI". The command
// is overwritten, so its echo must have been checked before.
void TakeEndText(Terminal* t, const char* szPrefix) {
    std::snprintf(t->szEndMarker, sizeof t->szEndMarker, "%s%s:", szPrefix, t->szTag);
    SetCommandLine(t, std::string(t->szEndMarker) + " (TERMI");
}

void TakeFileSelection(Terminal* t, const FileSelection& sel) {
    FileTransfer& x = t->transfer;
    x.pCurrentFile.reset();
    x.sel = sel;
    x.bParasHaveDashes = sel.sLoadParas.find("--") != std::string::npos;
    x.nNextEntry = 0;
    x.nFileCount = static_cast<int>(sel.names.size());
    // Position 0 with bNewFile false is the state in which KsSendFile selects Load's first file; a
    // Send gets its first file from CopyCommand.
    x.nFilePosition = 0;
    x.bNewFile = false;
    x.nPending = 0;
    t->nRemainingFiles = x.nFileCount;
}

// Directory "/home/" and entry "a.txt" give the path "/home/a.txt" and target name "a.txt"; the
// entry "/tmp/b.obj" is its own path and gives "b.obj". The returned reference changes with the
// next call.
const std::string& MakeNextFile(Terminal* t) {
    FileTransfer& x = t->transfer;
    std::string sEntry = x.nNextEntry < x.sel.names.size() ? x.sel.names[x.nNextEntry] : "";
    bool bAbsolute = !sEntry.empty() && sEntry[0] == '/';
    x.sCurrentPath = bAbsolute ? sEntry : x.sel.sDirectory + sEntry;
    // The file system has no short alias: a relative entry goes by its own name. A missing
    // file is found out when it is opened (error 15), so the old file is closed regardless.
    x.sTargetName = bAbsolute ? NamePart(sEntry) : sEntry;
    x.bNewFile = true;
    x.pCurrentFile.reset();
    SetField(t, t->nStatusTransferB, sEntry.c_str());
    if (x.nNextEntry < x.sel.names.size()) ++x.nNextEntry;
    return x.sTargetName;
}

void CopyCommand(Terminal* t, const char* szPrefix) {
    FileTransfer& x = t->transfer;
    std::string sTarget;
    if (!x.sel.sSendDir.empty()) {
        sTarget = x.sel.sSendDir;
        if (sTarget.back() != '/') sTarget += '/';
    }
    sTarget += MakeNextFile(t);
    for (char& c : sTarget)
        if (c == '\\') c = '/';
    DropFinalDot(&sTarget);
    SetCommandLine(t, std::string(szPrefix) + "COPY.Cp" + t->szTag + " /TYB/>" + sTarget);
    x.nFilePosition = 0;
}

// Tag "01", address "1000", two files and parameters "X" give "SD /TY/ 0B --LOAD.Ld01 AD 1000
// /TYB/+/TYB/ X". The object files share this single command.
void LoadCommand(Terminal* t) {
    const FileSelection& sel = t->transfer.sel;
    std::string s =
        std::string("SD /TY/ 0B --") + (sel.bLoadX ? "LOADX.Ld" : "LOAD.Ld") + t->szTag + " ";
    // A word made of hex letters, such as "ADD", counts as an address too. Other text goes in as
    // typed, with no blank added.
    if (IsHexText(sel.sLoadAddress))
        s += "AD " + sel.sLoadAddress + " ";
    else
        s += sel.sLoadAddress;
    s += "/TYB/";
    for (int i = 1; i < t->transfer.nFileCount; ++i)
        s += "+/TYB/";
    if (!sel.sLoadParas.empty()) s += " " + sel.sLoadParas;
    SetCommandLine(t, s);
}

// The file title names the source on the target, not the local path: "LOG.TXT" with tag "01" gives
// "SD /TY/ 0B --Copy.Cp01 LOG.TXT>/TYB/TypKestrel".
void ReceiveCommand(Terminal* t) {
    std::string sTitle = t->transfer.sel.sFileTitle;
    DropFinalDot(&sTitle);
    SetCommandLine(t, std::string("SD /TY/ 0B --Copy.Cp") + t->szTag + " " + sTitle +
                          ">/TYB/TypKestrel");
}

int KsSendFile(Terminal* t, int* pnTickCounter) {
    FileTransfer& x = t->transfer;
    // bNewFile stays true until a first block is taken, so repeated calls on a refusing transmit
    // path do not skip to the next name.
    if (t->nCommand == CMD_LOAD && x.nFilePosition == 0 && !x.bNewFile) MakeNextFile(t);
    if (x.nFilePosition == 0 && !x.pCurrentFile) {
        x.pCurrentFile.reset(std::fopen(x.sCurrentPath.c_str(), "rb"));
        if (!x.pCurrentFile && x.nPending == 0) {
            StopOperating(t);
            PostTerminalError(t, 15, 0);
            return 0;
        }
    }
    std::FILE* f = x.pCurrentFile.get();
    if (!f) return x.nPending;
    if (!x.pReadBuffer) {
        x.pReadBuffer.reset(new (std::nothrow) char[READ_BLOCK_LEN]);
        if (!x.pReadBuffer) {
            StopOperating(t);
            PostTerminalError(t, 15, 0);
            return 0;
        }
    }
    if (x.nFilePosition == 0 && x.bNewFile) {
        long nSize = -1;
        if (std::fseek(f, 0, SEEK_END) == 0) nSize = std::ftell(f);
        if (nSize < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
            StopOperating(t);
            PostTerminalError(t, 15, 0);
            return 0;
        }
        if (t->nStatusProgress >= 0)
            SetStatusProgressMax(&t->statusBar, t->nStatusProgress,
                                 static_cast<std::uint32_t>(nSize), SBS_USED);
        SetField(t, t->nStatusTransferB, NamePart(x.sCurrentPath).c_str());
        char szNumber[32];
        // With three files and two remaining, 3 + 1 - 2 shows "2(3)".
        std::snprintf(szNumber, sizeof szNumber, "%d(%d)", x.nFileCount + 1 - t->nRemainingFiles,
                      x.nFileCount);
        SetField(t, t->nStatusTransferA, szNumber);
        // A first block that was refused is dropped here and read again, as the file has just been
        // rewound.
        x.nPending = 0;
    }
    bool bEnd = false;
    bool bProgress = false;
    for (;;) {
        if (x.nPending == 0) {
            std::size_t n = std::fread(x.pReadBuffer.get(), 1, READ_BLOCK_LEN, f);
            if (n == 0) {
                // A read error must not pass as the end of the file.
                if (std::ferror(f)) {
                    // StopOperating closes the file through EndFileTransfer, so f must not be used
                    // after it.
                    StopOperating(t);
                    PostTerminalError(t, 15, 0);
                    return 0;
                }
                bEnd = true;
                break;
            }
            x.nPending = static_cast<int>(n);
        }
        // A block is taken whole or not at all. A refused one stays in the read buffer with its
        // length in nPending, and the next call offers it again before reading on.
        if (!KsSendFileData(t, x.pReadBuffer.get(), x.nPending)) break;
        x.nFilePosition += x.nPending;
        x.nPending = 0;
        bProgress = true;
    }
    if (bProgress) *pnTickCounter = 0;
    // An empty file keeps bNewFile set; EndOfSendFile clears it before Load's next file.
    if (x.nFilePosition > 0) x.bNewFile = false;
    if (t->nStatusProgress >= 0)
        SetStatusProgress(&t->statusBar, t->nStatusProgress,
                          static_cast<std::uint32_t>(x.nFilePosition), SBS_USED);
    // A socket reports writability only after it was full: the engine must run once more
    // to finish the file.
    if (bEnd && t->nKind == KIND_TELNET && t->nTxState == 0 && t->hWnd)
        PostMessage(t->hWnd, WM_TELNET_SOCKET, static_cast<WPARAM>(t->netTelnet.hSocket),
                    MAKELPARAM(FD_WRITE, NET_SELF_POSTED));
    // The end of the file leaves nothing pending; a refusal leaves the block's length, which is
    // above 0.
    return x.nPending;
}

// Load's files follow one another inside one command and raw files without any command, so both
// move on here and return 0. In a Send with COPY each file ends here, and EndSend starts the next
// one.
int EndOfSendFile(Terminal* t) {
    FileTransfer& x = t->transfer;
    bool bRaw = t->nCommand == CMD_SEND && x.sel.bRawSend;
    if (t->nCommand == CMD_LOAD && t->nRemainingFiles > 1) {
        // The next object file follows directly; it is selected by KsSendFile.
        --t->nRemainingFiles;
        x.nFilePosition = 0;
        x.bNewFile = false;
        KsSendFile(t, &t->nTickCounter);
        return 0;
    }
    if (bRaw) {
        if (--t->nRemainingFiles > 0) {
            x.nFilePosition = 0;
            // KsSendFile selects a file by itself for Load alone, so a raw Send has to do it
            // first.
            MakeNextFile(t);
            KsSendFile(t, &t->nTickCounter);
            return 0;
        }
        if (x.sel.bSendEof) KsSendData(t, END_OF_FILE, sizeof END_OF_FILE);
        StopOperating(t);
        return 0;
    }
    KsSendData(t, END_OF_FILE, sizeof END_OF_FILE);
    if (t->nCommand == CMD_LOAD) {
        // A loader started with "--" runs the module at once and reports nothing.
        if (x.bParasHaveDashes) {
            StopOperating(t);
            return 0;
        }
        TakeEndText(t, "Ld");
    } else {
        TakeEndText(t, "Cp");
    }
    return 1;
}

int InitGetFile(Terminal* t) {
    FileTransfer& x = t->transfer;
    int nEndLen = EndTextLength(t);
    if (x.nGetCapacity <= nEndLen) {
        // An end text of 12 characters gives max(24, 262145), so the fixed minimum applies. The
        // buffer must be longer than the end text, or ReadToFile cannot search for it.
        int nWant = std::max(2 * nEndLen, GET_BUFFER_MIN);
        char* p = new (std::nothrow) char[static_cast<std::size_t>(nWant)];
        if (p) {
            x.pGetBuffer.reset(p);
            x.nGetCapacity = nWant;
        }
    }
    if (!x.pGetBuffer) return 1;
    if (x.nGetCapacity <= nEndLen) PostTerminalError(t, 49, 0);
    x.pAppender.reset();
    // Mode "wb" empties an existing local file before the first byte arrives.
    std::FILE* f = std::fopen(x.sel.sLocalPath.c_str(), "wb");
    if (!f) return 2;
    x.pAppender = StartFileAppender(f);
    if (!x.pAppender) return 1;
    x.nGetFill = 0;
    x.nScanPos = 0;
    x.nMatchLen = 0;
    x.nBytesWritten = 0;
    x.bWriteFailed = false;
    return 0;
}

// Appends bytes to the buffer and searches it for the end text, which may be split over several
// chunks. nMatchLen is 1 while the byte before nScanPos equals the first character of the end
// text; that candidate then waits until enough bytes follow it. The first character must match
// exactly, the others regardless of case.
int ReadToFile(Terminal* t, const char* pBytes, int nCount) {
    FileTransfer& x = t->transfer;
    if (!x.pGetBuffer || x.bWriteFailed) return 1;
    const char* szEnd = t->szCommandLine;
    int nEndLen = EndTextLength(t);
    char* buf = x.pGetBuffer.get();
    int nFlushAt = x.nGetCapacity * 4 / 5;
    bool bFound = false;
    while (nCount > 0 && !bFound) {
        // A full buffer keeps only the bytes that may still begin the end text; without
        // this a scan waiting for more data than fits would never move on.
        int nScanned = x.nScanPos - x.nMatchLen;
        if (x.nGetFill >= x.nGetCapacity - 1 && x.nGetCapacity > nEndLen && nScanned > 0) {
            FlushGet(t, nScanned);
            if (x.bWriteFailed) return 1;
        }
        // One place is kept for the 0 written behind the fill.
        int n = std::min(nCount, x.nGetCapacity - 1 - x.nGetFill);
        std::memcpy(buf + x.nGetFill, pBytes, static_cast<std::size_t>(n));
        x.nGetFill += n;
        buf[x.nGetFill] = 0;
        pBytes += n;
        nCount -= n;
        if (x.nGetCapacity <= nEndLen) {
            if (x.nGetFill > nFlushAt) FlushGet(t, 0);
        } else {
            while (!bFound && x.nScanPos - x.nMatchLen + nEndLen <= x.nGetFill) {
                if (x.nMatchLen == 0) {
                    // Binary data may hold NUL bytes: the search runs over the whole fill.
                    const void* pHit =
                        std::memchr(buf + x.nScanPos, szEnd[0],
                                    static_cast<std::size_t>(x.nGetFill - x.nScanPos));
                    if (!pHit) {
                        // No byte of the fill can begin the end text, so all of it may go to the
                        // file; with the minimum capacity this happens above 209716 bytes.
                        if (x.nGetFill > nFlushAt) FlushGet(t, 0);
                        x.nScanPos = x.nGetFill;
                        break;
                    }
                    int o = static_cast<int>(static_cast<const char*>(pHit) - buf);
                    x.nMatchLen = 1;
                    x.nScanPos = o + 1;
                    // The end text would not fit behind this candidate, so the bytes before it are
                    // flushed and it moves to offset 0. Here o is above 0 because the capacity
                    // exceeds nEndLen; a count of 0 would flush everything.
                    if (o + nEndLen >= x.nGetCapacity) {
                        FlushGet(t, o);
                        x.nScanPos = 1;
                    }
                } else if (SameNoCase(buf + x.nScanPos, szEnd + 1, nEndLen - 1)) {
                    // A count of 0 would flush the end text itself: at offset 0 nothing
                    // before it is the file's.
                    if (x.nScanPos > 1) FlushGet(t, x.nScanPos - 1);
                    bFound = true;
                } else {
                    // The candidate failed, and the search goes on right behind its first
                    // character: in "CCp01: (TERMI" the second "C" is still found.
                    x.nMatchLen = 0;
                }
                if (x.bWriteFailed) return 1;
            }
        }
        if (x.bWriteFailed) return 1;
    }
    if (bFound) FinishGet(t);
    return bFound ? 1 : 0;
}

int FlushGet(Terminal* t, int nCount) {
    FileTransfer& x = t->transfer;
    if (x.bWriteFailed || !x.pGetBuffer) return 0;
    if (nCount == 0) nCount = x.nGetFill;
    if (nCount <= 0) return 0;
    // An append that failed earlier shows here, before more data is handed over.
    if (!x.pAppender || FileAppenderFailed(x.pAppender.get())) {
        WriteFailed(t);
        return 0;
    }
    char* buf = x.pGetBuffer.get();
    AppendToFile(x.pAppender.get(), buf, static_cast<std::size_t>(nCount));
    std::memmove(buf, buf + nCount, static_cast<std::size_t>(x.nGetFill - nCount));
    x.nGetFill -= nCount;
    buf[x.nGetFill] = 0;
    // The scan position moves with the bytes that slid to the front.
    x.nScanPos = std::max(0, x.nScanPos - nCount);
    x.nBytesWritten += nCount;
    return nCount;
}

// Does not write what is still in the receive buffer: a caller that wants those bytes in the file
// calls FlushGet first. A second call finds no appender and does nothing.
void FinishGet(Terminal* t) {
    FileTransfer& x = t->transfer;
    if (!x.pAppender) return;
    bool bOk = FinishFileAppender(x.pAppender.get());
    x.nBytesWritten = FileAppenderWritten(x.pAppender.get());
    x.pAppender.reset();
    if (!bOk && !x.bWriteFailed) WriteFailed(t);
}

// StopOperating comes through here on success, error and abort alike. The file is closed before
// the paste file is deleted, and clearing bTemporary keeps a repeated call from deleting again.
void EndFileTransfer(Terminal* t) {
    FileTransfer& x = t->transfer;
    FinishGet(t);
    x.pCurrentFile.reset();
    x.nPending = 0;
    // The long paste's file goes with its operation, however that ended.
    if (x.sel.bTemporary) {
        DeletePasteFile(t);
        x.sel.bTemporary = false;
    }
}
