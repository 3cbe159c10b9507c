// The worker side of the live update: download, signature and version checks, the copy
// that B will start and the backup of the running program.
#include "update/live_update.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/errors.h"
#include "app/resources.h"
#include "app/settings.h"
#include "platform/download.h"
#include "platform/process.h"
#include "platform/signature.h"
#include "platform/system.h"
#include "platform/temp_file.h"
#include "platform/version.h"
#include "platform/window.h"
#include "update/update_settings.h"

namespace {

constexpr char kAgent[] = "KSX Update";
// The leading slash is needed: UpdateBaseAddress strips trailing slashes, so address and name join
// with exactly one.
constexpr char kProgramFile[] = "/kestrel";
constexpr char kSignatureSuffix[] = ".sig";
// A detached Ed25519 signature is 64 bytes; anything much larger is not one.
constexpr long MAX_SIGNATURE_FILE = 4096;

// Control texts are set by the main thread: the worker leaves them in the context and
// tells the dialog.
void PostText(UpdateContext* pCtx, HWND hDlg, int nId, const std::string& sText) {
    {
        // The lock covers the list alone and ends before the message goes out, so the dialog can
        // take the texts as soon as it is told.
        std::lock_guard<std::mutex> lock(pCtx->mtxPosted);
        pCtx->posted.emplace_back(nId, sText);
    }
    // The message carries no text. TakePostedTexts empties the whole list, so one message may
    // serve several texts and a later one may find none.
    PostMessage(hDlg, WM_UPDATE_TEXT, 0, 0);
}

// The error box of a failed system call, shown by the dialog for the worker.
void PostErrorBox(UpdateContext* pCtx, HWND hDlg, int nCode, const char* szPrefix) {
    PostText(pCtx, hDlg, 0, FormatErrorText(nCode, szPrefix));
}

// The download library's failures under the Internet error names where one fits,
// otherwise with the library's own words.
std::string DownloadErrorText(const char* szPrefix, const DownloadError& error) {
    if (error.nInternetError && InternetErrorName(error.nInternetError)) {
        SetLastError(error.nInternetError);
        return FormatLastErrorText(szPrefix);
    }
    return std::string(szPrefix) + "\n" + error.szText;
}

void DeleteFileQuietly(const char* szPath) {
    if (*szPath) DeleteFileByName(szPath);
}

// State of one download, shared by the two callbacks below and read by the caller once DownloadUrl
// has returned. The callbacks never close f; whoever opened it does.
struct FileSink {
    UpdateContext* pCtx;
    HWND hDlg;
    std::FILE* f;
    long nTotal = 0;
    long long nLimit = -1; // -1: no limit
    int nWriteError = 0;
    bool bProgress = true;
    bool bRefused = false; // announced larger than the limit
};

// With a limit of 4096, an announced size of 64 lowers the limit to 64, while 5000 leaves it and
// sets bRefused. A negative size changes nothing. This callback returns no verdict, so a refusal
// takes effect at the first block.
void SinkOpened(void* p, long long nAnnounced) {
    FileSink* s = static_cast<FileSink*>(p);
    // Nothing beyond what the server announced is taken, nor an announcement beyond the
    // limit.
    if (nAnnounced >= 0 && s->nLimit >= 0 && nAnnounced > s->nLimit)
        s->bRefused = true;
    else if (nAnnounced >= 0)
        s->nLimit = nAnnounced;
    if (s->bProgress) PostText(s->pCtx, s->hDlg, IDC_UPDATE_PROGRESS, FormatLocalized(61769, 0));
}

bool SinkBlock(void* p, const void* pData, std::size_t cbData) {
    FileSink* s = static_cast<FileSink*>(p);
    // A block that would pass the limit is refused whole, before any of it is written: at 90 bytes
    // of 100 a block of 10 still fits, one of 11 does not.
    if (s->bRefused || (s->nLimit >= 0 && s->nTotal + static_cast<long long>(cbData) > s->nLimit)) {
        s->nWriteError = EFBIG;
        return false;
    }
    std::size_t nWritten = std::fwrite(pData, 1, cbData, s->f);
    s->nTotal += static_cast<long>(nWritten);
    // A short write ends the download with errno as the reason. Bytes still in the stream's buffer
    // can fail later, which is why the callers also check fclose.
    if (nWritten < cbData) {
        s->nWriteError = errno;
        return false;
    }
    if (s->bProgress)
        PostText(s->pCtx, s->hDlg, IDC_UPDATE_PROGRESS,
                 FormatLocalized(61769, static_cast<int>(s->nTotal)));
    return true;
}

// The signature beside the program file, into a temporary file of its own; szOut stays
// empty when there is none.
void DownloadSignature(const char* szUrl, const char* szCaFile, char* szOut, std::size_t cbOut,
                       UpdateContext* pCtx) {
    const char* szDir = szAppDataDir ? szAppDataDir : "";
    // CreateUniqueFile makes the file as well as the name, so each failing path below deletes it
    // and empties szOut.
    if (!*szDir || !CreateUniqueFile(szDir, "ksx", kSignatureSuffix, szOut, cbOut)) {
        szOut[0] = 0;
        return;
    }
    std::FILE* f = std::fopen(szOut, "w+b");
    if (!f) {
        DeleteFileByName(szOut);
        szOut[0] = 0;
        return;
    }
    // No dialog and no progress: a missing signature shows nothing here and surfaces in
    // DoLiveUpdate as a download that is not verified.
    FileSink sink{pCtx, nullptr, f};
    sink.nLimit = MAX_SIGNATURE_FILE;
    sink.bProgress = false;
    DownloadError error;
    DownloadResult result = DownloadUrl(szUrl, kAgent, szCaFile, &pCtx->bUpdateAbort,
                                        {&sink, SinkOpened, SinkBlock}, &error);
    // fclose stands first so that the file is closed whatever the download's result. A failed
    // close counts as a failed download, because buffered bytes may be lost.
    if (std::fclose(f) != 0 || result != DOWNLOAD_DONE) {
        DeleteFileByName(szOut);
        szOut[0] = 0;
    }
}

void DeleteDownload(const char* szTemp) {
    DeleteFileByName(szTemp);
    DeleteFileByName(UpdateSignatureFile(szTemp).c_str());
}

// The product version of a downloaded program file, but only when the maker signed it.
bool ReadVerifiedVersion(const char* szFile, const char* szSignatureFile, char* szRemote,
                         std::size_t cbRemote) {
    // The version is read last, so its text comes only from a file whose signature matched.
    // Without a SignerKey setting or a downloaded signature the answer is false and the update
    // ends there.
    std::string sKey = SignerPublicKeyPem();
    if (sKey.empty() || !*szSignatureFile) return false;
    if (!VerifyFileSignature(szFile, szSignatureFile, sKey.c_str())) return false;
    return ReadProductVersion(szFile, szRemote, cbRemote);
}

// A version as its numbers, "0.1.10" as {0, 1, 10}; empty unless the whole text is numbers
// separated by dots.
std::vector<unsigned long> VersionNumbers(const char* szVersion) {
    std::vector<unsigned long> numbers;
    const char* p = szVersion;
    for (;;) {
        // Asking for a digit first rejects what strtoul would accept, a sign or leading blanks,
        // and also empty parts: "1..2", "1." and an empty text all give no numbers.
        if (!std::isdigit(static_cast<unsigned char>(*p))) return {};
        char* pEnd = nullptr;
        errno = 0;
        numbers.push_back(std::strtoul(p, &pEnd, 10));
        if (errno == ERANGE) return {};
        p = pEnd;
        if (*p == 0) return numbers;
        if (*p++ != '.') return {};
    }
}

} // namespace

unsigned CheckUpdateVersion(const char* szRemote, const char* szLocal) {
    std::vector<unsigned long> remote = VersionNumbers(szRemote);
    std::vector<unsigned long> local = VersionNumbers(szLocal);
    // The first number is the main version; what cannot be read is no release of ours.
    if (remote.empty() || local.empty() || remote[0] != local[0]) return 61773;
    // Missing numbers count as 0: 0.2 and 0.2.0 are the same release.
    std::size_t n = std::max(remote.size(), local.size());
    remote.resize(n);
    local.resize(n);
    // Vectors compare number by number from the left, so 0.1.10 is newer than 0.1.9 because 10 >
    // 9, where comparing the texts would say the opposite. Remote 0.2 against local 0.2.0 is {0,
    // 2, 0} on both sides and gives 61774.
    return remote > local ? 0 : 61774;
}

long DownloadFile(HWND hDlg, const char* szUrl, const char* szCaFile, char* szOut, int cbOut,
                  UpdateContext* pCtx) {
    szOut[0] = 0;
    const char* szDir = szAppDataDir ? szAppDataDir : "";
    if (!*szDir ||
        !CreateUniqueFile(szDir, "ksx", ".tmp", szOut, static_cast<std::size_t>(cbOut))) {
        // errno is taken before other calls can change it. Without a data folder no call has set
        // it, so ENOENT is used.
        int nError = *szDir ? errno : ENOENT;
        szOut[0] = 0;
        PostText(pCtx, hDlg, IDC_UPDATE_ERROR, FormatErrorText(nError, "Creating Tempfile"));
        return 0;
    }
    if (pCtx->bUpdateAbort.load()) {
        PostText(pCtx, hDlg, IDC_UPDATE_ERROR, "Creating Tempfile aborted");
        DeleteFileByName(szOut);
        return 0;
    }
    PostText(pCtx, hDlg, IDC_UPDATE_LOCAL_FILE, std::string("Lokal: ") + szOut);
    // The address is first shown as given, so it stays visible when canonicalizing fails;
    // otherwise the canonical form replaces it.
    PostText(pCtx, hDlg, IDC_UPDATE_URL, std::string("URL: ") + szUrl);

    std::string sCanonical;
    DownloadError error;
    if (!CanonicalizeUrl(szUrl, &sCanonical, &error)) {
        PostText(pCtx, hDlg, IDC_UPDATE_ERROR,
                 DownloadErrorText("InternetCanonicalizeUrl Check", error));
        DeleteFileByName(szOut);
        return 0;
    }
    PostText(pCtx, hDlg, IDC_UPDATE_URL, "URL: " + sCanonical);

    std::FILE* f = std::fopen(szOut, "w+b");
    if (!f) {
        PostText(pCtx, hDlg, IDC_UPDATE_ERROR, FormatErrorText(errno, "Open Tempfile"));
        DeleteFileByName(szOut);
        return 0;
    }
    FileSink sink{pCtx, hDlg, f};
    sink.nLimit = UpdateDownloadLimit();
    DownloadResult result = DownloadUrl(sCanonical.c_str(), kAgent, szCaFile, &pCtx->bUpdateAbort,
                                        {&sink, SinkOpened, SinkBlock}, &error);
    switch (result) {
    case DOWNLOAD_DONE: break;
    case DOWNLOAD_OPEN_FAILED:
        PostText(pCtx, hDlg, IDC_UPDATE_ERROR, DownloadErrorText("InternetOpenUrl", error));
        break;
    case DOWNLOAD_READ_FAILED:
        PostText(pCtx, hDlg, IDC_UPDATE_ERROR, DownloadErrorText("InternetReadFile Check", error));
        break;
    case DOWNLOAD_STOPPED:
        PostText(pCtx, hDlg, IDC_UPDATE_ERROR,
                 FormatErrorText(sink.nWriteError, "Writing Tempfile"));
        break;
    case DOWNLOAD_ABORTED:
        PostText(pCtx, hDlg, IDC_UPDATE_ERROR, "InternetReadFile aborted");
        break;
    }
    bool bOk = result == DOWNLOAD_DONE;
    // The close runs in every case, but its error is shown only when the download itself
    // succeeded, since both errors use the same control.
    if (std::fclose(f) != 0 && bOk) {
        PostText(pCtx, hDlg, IDC_UPDATE_ERROR, FormatErrorText(errno, "Writing Tempfile"));
        bOk = false;
    }
    // An empty answer is no program file either.
    if (!bOk || sink.nTotal == 0) {
        DeleteFileByName(szOut);
        szOut[0] = 0;
        return 0;
    }
    return sink.nTotal;
}

// Runs the steps in order and returns 0 at the first that fails, after removing the files the
// earlier ones left. On 1 the download, its signature, the .exe copy, the backup and the keys stay
// in place for the exchange; ClearUpdate undoes them if the user cancels.
int DoLiveUpdate(HWND hDlg, UpdateContext* pCtx) {
    PostText(pCtx, hDlg, IDC_UPDATE_CONNECT, LocalizedString(61770));
    DownloadError error;
    if (!InitHttp(&error)) {
        PostText(pCtx, hDlg, IDC_UPDATE_RESULT, DownloadErrorText("InternetAttemptConnect", error));
        return 0;
    }
    std::string sBase = UpdateBaseAddress();
    std::string sCaFile = UpdateCaFile();
    if (!CheckHttpConnection(sBase.c_str(), sCaFile.c_str(), &pCtx->bUpdateAbort, &error) ||
        pCtx->bUpdateAbort.load()) {
        PostText(pCtx, hDlg, IDC_UPDATE_RESULT,
                 pCtx->bUpdateAbort.load() ? std::string("InternetCheckConnection aborted")
                                           : DownloadErrorText("InternetCheckConnection", error));
        return 0;
    }
    if (pCtx->bUpdateAbort.load()) {
        PostText(pCtx, hDlg, IDC_UPDATE_RESULT, "InternetOpen aborted");
        return 0;
    }
    PostText(pCtx, hDlg, IDC_UPDATE_CONNECT, LocalizedString(61770) + " ok");

    std::string sUrl = sBase + kProgramFile;
    char szTemp[UPDATE_PATH_LEN];
    if (DownloadFile(hDlg, sUrl.c_str(), sCaFile.c_str(), szTemp, sizeof szTemp, pCtx) == 0) {
        PostText(pCtx, hDlg, IDC_UPDATE_RESULT, FormatLocalized(61780, sUrl.c_str()));
        return 0;
    }

    // Nothing downloaded runs or lands in the program folder unless the maker signed it.
    char szSignature[UPDATE_PATH_LEN] = "";
    std::string sSignatureUrl = sUrl + kSignatureSuffix;
    DownloadSignature(sSignatureUrl.c_str(), sCaFile.c_str(), szSignature, sizeof szSignature,
                      pCtx);
    char szRemote[256];
    bool bVerified = ReadVerifiedVersion(szTemp, szSignature, szRemote, sizeof szRemote);
    // The signature stays beside the download: every instance that copies the download
    // checks it again on the bytes it copies.
    if (bVerified && std::rename(szSignature, UpdateSignatureFile(szTemp).c_str()) != 0)
        bVerified = false;
    // After a successful rename this name no longer exists and nothing is deleted. Otherwise the
    // signature must go here, as DeleteDownload knows only the name derived from szTemp.
    DeleteFileQuietly(szSignature);
    if (!bVerified) {
        PostText(pCtx, hDlg, IDC_UPDATE_RESULT, LocalizedString(61779));
        DeleteDownload(szTemp);
        return 0;
    }
    PostText(pCtx, hDlg, IDC_UPDATE_REMOTE_VERSION, FormatLocalized(61772, szRemote));

    if (unsigned uReason = CheckUpdateVersion(szRemote, szVersion)) {
        PostText(pCtx, hDlg, IDC_UPDATE_RESULT, FormatLocalized(uReason, szRemote, szVersion));
        DeleteDownload(szTemp);
        return 0;
    }

    char szNewExe[UPDATE_PATH_LEN];
    std::strcpy(szNewExe, szTemp);
    // DownloadFile asked for the suffix .tmp, so the last three characters can be overwritten in
    // place: ksxAb12Cd.tmp becomes ksxAb12Cd.exe, of the same length and in a form that
    // IsUpdateFile accepts when the update is cleared.
    std::strcpy(szNewExe + std::strlen(szNewExe) - 3, "exe");
    if (!CopySignedProgramFile(szTemp, UpdateSignatureFile(szTemp).c_str(),
                               SignerPublicKeyPem().c_str(), szNewExe, true) ||
        !MakeFileExecutable(szNewExe)) {
        int nError = errno;
        // EEXIST means the name was already taken by a file this run did not make, so that file
        // stays. errno was saved first because the deletion can change it.
        if (nError != EEXIST) DeleteFileByName(szNewExe);
        PostErrorBox(pCtx, hDlg, nError, "Live Update");
        PostText(pCtx, hDlg, IDC_UPDATE_RESULT, FormatLocalized(61778, szTemp, szNewExe));
        DeleteDownload(szTemp);
        return 0;
    }

    // The backup's suffix is the last three characters of the version: 0.2.0 has five, so the text
    // from index 2 gives "2.0". A shorter version is taken whole.
    std::size_t nVersion = std::strlen(szVersion);
    std::string sBackup =
        std::string(szExeDir) + szAppTitle + "." + (szVersion + (nVersion >= 3 ? nVersion - 3 : 0));
    if (sBackup.size() >= sizeof pCtx->szBackupFile) {
        PostErrorBox(pCtx, hDlg, ENAMETOOLONG, "Live Update");
        PostText(pCtx, hDlg, IDC_UPDATE_RESULT, FormatLocalized(61777, sBackup.c_str()));
        DeleteFileByName(szNewExe);
        DeleteDownload(szTemp);
        return 0;
    }
    std::memcpy(pCtx->szBackupFile, sBackup.c_str(), sBackup.size() + 1);
    // Mode r+ opens only a file that exists, so success means a backup of that name is already
    // there. It is kept, and emptying szBackupFile stops ClearUpdate from deleting it later.
    if (std::FILE* fBackup = std::fopen(pCtx->szBackupFile, "r+")) {
        std::fclose(fBackup);
        PostText(pCtx, hDlg, IDC_UPDATE_RESULT, FormatLocalized(61775, pCtx->szBackupFile));
        DeleteFileByName(szNewExe);
        DeleteDownload(szTemp);
        pCtx->szBackupFile[0] = 0;
        return 0;
    }
    if (!CopyProgramFile(szExePath, pCtx->szBackupFile, true)) {
        PostErrorBox(pCtx, hDlg, errno, "Live Update");
        PostText(pCtx, hDlg, IDC_UPDATE_RESULT, FormatLocalized(61777, pCtx->szBackupFile));
        pCtx->szBackupFile[0] = 0;
        DeleteFileByName(szNewExe);
        DeleteDownload(szTemp);
        return 0;
    }

    // B finds its work only through these keys: without them nothing may start.
    if (!WritePrivateProfileString("Update", "OldExe", szExePath, szIniFile) ||
        !WritePrivateProfileString("Update", "NewExe", szNewExe, szIniFile) ||
        !WritePrivateProfileString("Update", "Temp", szTemp, szIniFile) ||
        !SetRestartCommand(szNewExe)) {
        std::string sText = FormatErrorText(errno, "Live Update");
        PostText(pCtx, hDlg, 0, sText);
        PostText(pCtx, hDlg, IDC_UPDATE_RESULT, sText);
        // Some of the writes may have succeeded, so all three keys are reset: FinishUpdate takes
        // an exchange as pending once none of them is NO_UPDATE.
        for (const char* szKey : {"OldExe", "NewExe", "Temp"})
            WritePrivateProfileString("Update", szKey, NO_UPDATE, szIniFile);
        DeleteFileByName(pCtx->szBackupFile);
        pCtx->szBackupFile[0] = 0;
        DeleteFileByName(szNewExe);
        DeleteDownload(szTemp);
        return 0;
    }
    PostText(pCtx, hDlg, IDC_UPDATE_PROGRESS, FormatLocalized(61776, pCtx->szBackupFile));
    return 1;
}

std::uint32_t UpdateWorker(void* pContext) {
    UpdateContext* pCtx = static_cast<UpdateContext*>(pContext);
    int nResult = DoLiveUpdate(pCtx->hUpdateDlg, pCtx);
    // Stored before the thread ends: a closing frame waits for the thread and then reads the
    // result from here, without the message below having been handled.
    pCtx->nWorkerResult.store(nResult);
    // The result travels in the high word: 1 becomes 1 << 16, which UpdateDlgProc reads with
    // HIWORD. It is posted after the worker's last text.
    PostMessage(pCtx->hUpdateDlg, WM_COMMAND,
                static_cast<WPARAM>(IDC_UPDATE_DONE) | (static_cast<WPARAM>(nResult) << 16), 0);
    pCtx->dwUpdateThreadId.store(0);
    return 0;
}
