// Live update: the program replaces itself with a newer signed release from the maker's
// server. Three instances take part, one after the other: A (the old program at its place)
// downloads, verifies and backs up, then starts the download B; B copies itself over A's
// file and starts it as C; C confirms and cleans up. They hand over through the section
// "Update" of the settings file ("OldExe", "NewExe", "Temp", "PID").
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/thread.h"
#include "platform/wintypes.h"

// The worker's end, posted to the dialog as WM_COMMAND with the result in the high word.
constexpr WORD IDC_UPDATE_DONE = 33778; // WM_APP + 1010
// The worker has left texts in the context's posted list.
constexpr UINT WM_UPDATE_TEXT = WM_APP + 1012;

// Controls of dialog 120.
constexpr int IDC_UPDATE_RESULT = 1068;
constexpr int IDC_UPDATE_ERROR = 1069;
constexpr int IDC_UPDATE_LOCAL_VERSION = 1070;
constexpr int IDC_UPDATE_REMOTE_VERSION = 1071;
constexpr int IDC_UPDATE_CONNECT = 1072;
constexpr int IDC_UPDATE_URL = 1073;
constexpr int IDC_UPDATE_LOCAL_FILE = 1074;
constexpr int IDC_UPDATE_PROGRESS = 1075;
constexpr int IDC_UPDATE_SERVER = 1076;

constexpr int UPDATE_PATH_LEN = 517;

struct UpdateContext {
    HWND hUpdateDlg = nullptr;
    HWND hUpdateOwner = nullptr;
    int nUpdateState = 1; // 1 ready, 2 running, 3 prepared, 4 finished
    HTHREAD hUpdateThread = nullptr;
    std::atomic<std::uint32_t> dwUpdateThreadId{0};
    std::atomic<int> bUpdateAbort{0};
    // The worker's result, kept for a frame that closes while the worker runs.
    std::atomic<int> nWorkerResult{0};
    char szBackupFile[596] = "";
    // Texts from the worker in the order it wrote them: a control id and its text, or id 0
    // and the text of a system error box. The dialog takes them on WM_UPDATE_TEXT.
    std::mutex mtxPosted;
    std::vector<std::pair<int, std::string>> posted;
};

extern UpdateContext updateContext;

// The frame's command 40010: shows the dialog, creating it when there is none; refuses
// with message 61766 when the program folder is not writable.
void OpenLiveUpdateDialog(HWND hFrame);
// The frame's WM_DESTROY: a running worker is stopped and waited for, and an exchange it
// prepared without the user's confirmation is undone; then the dialog goes.
void CloseLiveUpdateDialog();

std::intptr_t UpdateDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
std::uint32_t UpdateWorker(void* pContext);
// Runs in the worker: 1 when the exchange is prepared (download verified, backup made,
// keys written, szRestartCommand set), else 0 with the reason in the dialog.
int DoLiveUpdate(HWND hDlg, UpdateContext* pCtx);
// Downloads the URL into a new temporary file whose name goes to szOut; the number of
// bytes stored, 0 on failure (the file is then deleted).
long DownloadFile(HWND hDlg, const char* szUrl, const char* szCaFile, char* szOut, int cbOut,
                  UpdateContext* pCtx);
// 0 when the remote version may replace the local one, else the id of the message that
// says why not (61773 main version change, 61774 not newer). Versions are compared as the
// numbers between their dots, the first one being the main version.
unsigned CheckUpdateVersion(const char* szRemote, const char* szLocal);

// Start-up, after the settings file is known: waits for the instance that ended before
// this one ("PID"), at most 5000 ms.
void WaitForPreviousInstance();
// 1 when start-up continues, 0 when this instance has copied itself into place and hands
// over to the next one at exit.
int FinishUpdate();
// Removes the traces of an update: the context's backup (when given), the downloaded
// copy and temporary file, and the keys back to "NoUpdate".
void ClearUpdate(UpdateContext* pCtx);
// Whether a file can be created in szExeDir.
bool ProgramFolderWritable();
// Shutdown: when szRestartCommand is set, records this process in "PID" and starts the
// next instance.
void StartNextInstance();
// The command-line tail to hand on to the next instance (quoted arguments); set at start.
void SetRestartArguments(int argc, char** argv);
