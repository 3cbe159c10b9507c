// Dialog 120: the user's side of the live update. It starts the worker, shows what the
// worker posts, and turns the worker's result into "Restart KSX" or "Finish".
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/errors.h"
#include "app/resources.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "platform/window.h"
#include "update/live_update.h"
#include "update/update_settings.h"

// Shared with the worker: texts cross threads in the list under mtxPosted, the abort request and
// the result in atomics. nUpdateState is changed only on the dialog's side and decides what both
// buttons do.
UpdateContext updateContext;

namespace {

// How long the frame's end waits for a worker told to stop; the download looks at the
// abort flag at least once a second.
constexpr std::uint32_t WORKER_STOP_WAIT_MS = 10000;

void SetItemString(HWND hDlg, int nId, UINT uStringId) {
    char sz[1024];
    LoadLocalizedString(uStringId, sz, sizeof sz);
    SetDlgItemText(hDlg, nId, sz);
}

// The host of the base address, for the line naming the server.
std::string ServerName() {
    std::string s = UpdateBaseAddress();
    std::size_t nStart = s.find("://");
    // With https the separator is found at 5, so the host starts at 8; without a scheme it starts
    // at 0. If no slash follows, the length stays huge and substr stops at the end of the text.
    nStart = nStart == std::string::npos ? 0 : nStart + 3;
    return s.substr(nStart, s.find('/', nStart) - nStart);
}

// Puts the context back to state 1, so the next opening starts afresh. szBackupFile is emptied
// here, hence a caller that wants ClearUpdate to delete the backup must run it first.
void CloseUpdateDialog(UpdateContext* pCtx) {
    if (pCtx->hUpdateThread) CloseThread(pCtx->hUpdateThread);
    pCtx->hUpdateThread = nullptr;
    HWND hDlg = pCtx->hUpdateDlg;
    pCtx->nUpdateState = 1;
    pCtx->bUpdateAbort.store(0);
    pCtx->hUpdateDlg = nullptr;
    pCtx->szBackupFile[0] = 0;
    DestroyWindow(hDlg);
}

void StartWorker(HWND hDlg, UpdateContext* pCtx) {
    SetDlgItemText(hDlg, IDC_UPDATE_RESULT, "");
    // CloseLiveUpdateDialog must not take a 1 left by an earlier run for the result of this one.
    pCtx->nWorkerResult.store(0);
    std::uint32_t dwId = 0;
    pCtx->hUpdateThread = CreateThread(UpdateWorker, pCtx, &dwId);
    if (!pCtx->hUpdateThread) {
        std::string sText = FormatErrorText(GetLastError(), "CreateThread");
        SetDlgItemText(hDlg, IDC_UPDATE_RESULT, sText.c_str());
        // Without a worker no IDC_UPDATE_DONE will come, so the end state is set here: in state 4
        // both buttons close the dialog.
        SetItemString(hDlg, IDOK, 61784);
        SetItemString(hDlg, IDCANCEL, 61784);
        pCtx->nUpdateState = 4;
        return;
    }
    pCtx->dwUpdateThreadId.store(dwId);
    ShowDlgItem(hDlg, IDC_UPDATE_ERROR, true);
    SetItemString(hDlg, IDOK, 61783);
    pCtx->nUpdateState = 2;
}

void TakePostedTexts(HWND hDlg, UpdateContext* pCtx) {
    std::vector<std::pair<int, std::string>> texts;
    {
        // The list is swapped out under the lock and shown after it: while a message box waits for
        // the user, the worker can go on posting.
        std::lock_guard<std::mutex> lock(pCtx->mtxPosted);
        texts.swap(pCtx->posted);
    }
    for (const auto& [nId, sText] : texts) {
        if (nId == 0) {
            MessageBox(hDlg, sText.c_str(), nullptr, MB_ICONSTOP);
        } else {
            SetDlgItemText(hDlg, nId, sText.c_str());
        }
    }
}

void InitUpdateDialog(HWND hDlg) {
    ShowDlgItem(hDlg, IDC_UPDATE_RESULT, true);
    SetDlgItemText(hDlg, IDC_UPDATE_ERROR, "");
    char szFormat[256], szText[512];
    LoadLocalizedString(61785, szFormat, sizeof szFormat);
    std::snprintf(szText, sizeof szText, szFormat, szVersion);
    SetDlgItemText(hDlg, IDC_UPDATE_LOCAL_VERSION, szText);
    // Clears the controls 1071 to 1075 by counting, so their ids must stay consecutive.
    for (int nId = IDC_UPDATE_REMOTE_VERSION; nId <= IDC_UPDATE_PROGRESS; ++nId)
        SetDlgItemText(hDlg, nId, "");
    SetDlgItemText(hDlg, IDC_UPDATE_SERVER, ServerName().c_str());
    SetItemString(hDlg, IDC_UPDATE_RESULT, 61782);
}

} // namespace

std::intptr_t UpdateDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM) {
    UpdateContext* pCtx = &updateContext;
    switch (uMsg) {
    case WM_INITDIALOG: InitUpdateDialog(hDlg); return 1;
    case WM_UPDATE_TEXT: TakePostedTexts(hDlg, pCtx); return 1;
    case WM_COMMAND: break;
    default: return 0;
    }
    switch (LOWORD(wParam)) {
    case IDOK:
        switch (pCtx->nUpdateState) {
        case 1: StartWorker(hDlg, pCtx); break;
        // An abort is only requested: the dialog stays open in state 2 until the worker's
        // IDC_UPDATE_DONE moves it on.
        case 2: pCtx->bUpdateAbort.store(1); break;
        // The frame is asked to close; the new program starts at shutdown, from szRestartCommand.
        case 3: PostMessage(pCtx->hUpdateOwner, WM_CLOSE, 0, 0); break;
        default: CloseUpdateDialog(pCtx); break;
        }
        return 1;
    case IDCANCEL:
        switch (pCtx->nUpdateState) {
        case 2: pCtx->bUpdateAbort.store(1); break;
        case 3:
            // This must come before CloseUpdateDialog, which empties the backup's name. The
            // emptied restart command then keeps StartNextInstance from starting anything.
            ClearUpdate(pCtx);
            szRestartCommand[0] = 0;
            CloseUpdateDialog(pCtx);
            break;
        default: CloseUpdateDialog(pCtx); break;
        }
        return 1;
    case IDC_UPDATE_DONE:
        if (HIWORD(wParam)) {
            SetDlgItemText(hDlg, IDC_UPDATE_ERROR, "ALL OK - ready to start new program");
            SetDlgItemText(hDlg, IDOK, "Restart KSX");
            pCtx->nUpdateState = 3;
        } else {
            SetItemString(hDlg, IDOK, 61784);
            SetItemString(hDlg, IDCANCEL, 61784);
            pCtx->nUpdateState = 4;
        }
        return 1;
    default: return 0;
    }
}

void OpenLiveUpdateDialog(HWND hFrame) {
    UpdateContext* pCtx = &updateContext;
    if (!bExeDirWritable) {
        StringBox(hFrame, 61766, "Kestrel - Live Update", MB_OK, szExeDir);
        return;
    }
    if (pCtx->hUpdateDlg) {
        // A dialog already there keeps its state, including a running worker.
        ShowWindow(pCtx->hUpdateDlg, SW_SHOW);
        return;
    }
    const DialogTemplate* pTemplate = LoadDialogTemplate(hFrame, 120);
    if (!pTemplate) return;
    pCtx->hUpdateOwner = hFrame;
    pCtx->nUpdateState = 1;
    pCtx->bUpdateAbort.store(0);
    pCtx->szBackupFile[0] = 0;
    {
        std::lock_guard<std::mutex> lock(pCtx->mtxPosted);
        // Texts left by an earlier run must not appear in the new dialog.
        pCtx->posted.clear();
    }
    pCtx->hUpdateDlg = CreateDialogParam(pTemplate, hFrame, UpdateDlgProc, 0);
}

void CloseLiveUpdateDialog() {
    UpdateContext* pCtx = &updateContext;
    if (!pCtx->hUpdateDlg) return;
    // State 2 can outlast the worker, as its IDC_UPDATE_DONE may still be waiting, so the stored
    // result is asked as well. In state 3 nothing is undone, since "Restart KSX" closes the frame
    // to let the exchange go ahead.
    if (pCtx->nUpdateState == 2 && pCtx->hUpdateThread) {
        pCtx->bUpdateAbort.store(1);
        // An exchange the user has not confirmed must not start at exit.
        if (WaitForThread(pCtx->hUpdateThread, WORKER_STOP_WAIT_MS) == WAIT_OBJECT_0 &&
            pCtx->nWorkerResult.load() == 1) {
            ClearUpdate(pCtx);
            szRestartCommand[0] = 0;
        }
    }
    CloseUpdateDialog(pCtx);
}
