// The start-up and shutdown side of the live update: waiting for the previous instance,
// finishing or confirming an exchange, cleaning up, and starting the next instance.
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/errors.h"
#include "app/resources.h"
#include "app/settings.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/signature.h"
#include "platform/system.h"
#include "platform/temp_file.h"
#include "update/live_update.h"
#include "update/update_settings.h"

namespace {

constexpr char kCaption[] = "KESTREL - live update";
constexpr char kWaitCaption[] = "Kestrel - live update";
constexpr std::uint32_t PREVIOUS_INSTANCE_WAIT_MS = 5000;
// B gives A's files a moment to be released before copying over A's program file.
constexpr int HANDOVER_DELAY_MS = 1000;

void ReadUpdateKey(const char* szKey, char* szBuf) {
    GetPrivateProfileString("Update", szKey, NO_UPDATE, szBuf, MAX_PATH_LEN, szIniFile);
}

// Resets a key naming a file and deletes that file; a file already gone is no failure.
void ClearFileKey(const char* szKey, UINT uFailureId) {
    char szFile[MAX_PATH_LEN];
    ReadUpdateKey(szKey, szFile);
    WritePrivateProfileString("Update", szKey, NO_UPDATE, szIniFile);
    // The keys come from a file anyone may edit: only the update's own files go.
    if (std::strcmp(szFile, NO_UPDATE) == 0 || !IsUpdateFile(szFile)) return;
    if (!DeleteFileByName(szFile) && errno != ENOENT)
        StringBox(nullptr, uFailureId, kCaption, MB_OK, szFile);
    if (std::strcmp(szKey, "Temp") == 0) {
        std::string sSignature = UpdateSignatureFile(szFile);
        if (IsUpdateFile(sSignature.c_str())) DeleteFileByName(sSignature.c_str());
    }
}

} // namespace

void WaitForPreviousInstance() {
    int nPid = GetProfileIntInRange("Update", "PID", 0, 0, INT_MAX, szIniFile);
    if (nPid == 0) return;
    WriteProfileInt("Update", "PID", 0, szIniFile);
    unsigned uPid = static_cast<unsigned>(nPid);
    switch (WaitForProcess(nPid, PREVIOUS_INSTANCE_WAIT_MS)) {
    case WAIT_OBJECT_0:
    case WAIT_NO_PROCESS: break;
    case WAIT_TIMEOUT: StringBox(nullptr, 61860, kWaitCaption, MB_ICONEXCLAMATION, uPid); break;
    case WAIT_FAILED: {
        int nError = GetLastError();
        char szFormat[256], szPrefix[256];
        LoadLocalizedString(61861, szFormat, sizeof szFormat);
        std::snprintf(szPrefix, sizeof szPrefix, szFormat, uPid);
        ErrorBox(nullptr, nError, szPrefix);
        break;
    }
    default: StringBox(nullptr, 61863, kWaitCaption, MB_ICONEXCLAMATION, uPid); break;
    }
}

int FinishUpdate() {
    char szOld[MAX_PATH_LEN], szNew[MAX_PATH_LEN], szTemp[MAX_PATH_LEN];
    ReadUpdateKey("OldExe", szOld);
    ReadUpdateKey("NewExe", szNew);
    ReadUpdateKey("Temp", szTemp);
    if (std::strcmp(szOld, NO_UPDATE) == 0 || std::strcmp(szNew, NO_UPDATE) == 0 ||
        std::strcmp(szTemp, NO_UPDATE) == 0) {
        ClearUpdate(nullptr);
        return 1;
    }
    if (std::strcmp(szNew, szExePath) == 0) {
        // This is B, the downloaded program: it puts the download in A's place and hands
        // over to it.
        std::this_thread::sleep_for(std::chrono::milliseconds(HANDOVER_DELAY_MS));
        // Exactly the bytes that were checked are the ones copied; a download changed since
        // the first instance checked it is refused.
        if (CopySignedProgramFile(szTemp, UpdateSignatureFile(szTemp).c_str(),
                                  SignerPublicKeyPem().c_str(), szOld, false) &&
            MakeFileExecutable(szOld) && SetRestartCommand(szOld))
            return 0;
        ErrorBox(nullptr, GetLastError(), "Kestrel:  live update");
        StringBox(nullptr, 61857, kCaption, MB_OK, szTemp, szOld, 0u, szExePath);
        ClearUpdate(nullptr);
        return 1;
    }
    if (std::strcmp(szOld, szExePath) == 0) {
        StringBox(nullptr, 61858, kCaption, MB_OK);
    } else {
        StringBox(nullptr, 61859, kCaption, MB_OK, szNew);
    }
    ClearUpdate(nullptr);
    return 1;
}

void ClearUpdate(UpdateContext* pCtx) {
    if (pCtx && pCtx->szBackupFile[0]) DeleteFileByName(pCtx->szBackupFile);
    WritePrivateProfileString("Update", "OldExe", NO_UPDATE, szIniFile);
    ClearFileKey("NewExe", 61767);
    ClearFileKey("Temp", 61768);
}

bool ProgramFolderWritable() {
    char szProbe[MAX_PATH_LEN];
    if (!CreateUniqueFile(szExeDir, "ksx", ".tmp", szProbe, sizeof szProbe)) return false;
    DeleteFileByName(szProbe);
    return true;
}

void StartNextInstance() {
    if (!szRestartCommand[0]) return;
    WriteProfileInt("Update", "PID", GetProcessId(), szIniFile);
    if (!StartDetachedProcess(szRestartCommand))
        StringBox(nullptr, 61872, kCaption, MB_OK, szRestartCommand);
}
