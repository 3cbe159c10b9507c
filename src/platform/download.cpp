/*
 * Blocking HTTPS requests made with libcurl, one easy handle per call. During a download libcurl
 * feeds received bytes to WriteProc, which reports the opening once, regroups the bytes into fixed
 * blocks and passes them to the caller's sink; DownloadUrl delivers the rest after the transfer
 * and sorts the outcome. Failures go through SetError, which pairs libcurl's code and text with an
 * Internet error number. InitHttp comes first, because curl_easy_init would otherwise do the
 * global set-up itself, outside the once-guard.
 */
#include "platform/download.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include <curl/curl.h>

namespace {

struct CurlToInternet {
    CURLcode code;
    int nInternetError;
};

// The Internet error codes that say what the download library's codes say.
constexpr CurlToInternet kErrorMap[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, 12006}, {CURLE_URL_MALFORMAT, 12005},
    {CURLE_COULDNT_RESOLVE_HOST, 12007}, {CURLE_COULDNT_CONNECT, 12029},
    {CURLE_OPERATION_TIMEDOUT, 12002},   {CURLE_ABORTED_BY_CALLBACK, 12017},
    {CURLE_SSL_CONNECT_ERROR, 12157},    {CURLE_PEER_FAILED_VERIFICATION, 12045},
    {CURLE_SEND_ERROR, 12030},           {CURLE_RECV_ERROR, 12030},
    {CURLE_GOT_NOTHING, 12152},          {CURLE_WEIRD_SERVER_REPLY, 12152},
    {CURLE_TOO_MANY_REDIRECTS, 12156},
};

constexpr long CONNECT_TIMEOUT_S = 30;
// A transfer that moves no byte for this long has broken off.
constexpr long STALL_TIMEOUT_S = 60;

// A code missing from the table leaves the number 0, so the text alone explains it: an HTTP status
// of 404, for instance, has no entry. A null or empty detail falls back to libcurl's general text
// for the code, and snprintf cuts long texts to fit.
void SetError(DownloadError* pError, CURLcode code, const char* szDetail) {
    pError->nInternetError = 0;
    for (const CurlToInternet& m : kErrorMap)
        if (m.code == code) pError->nInternetError = m.nInternetError;
    std::snprintf(pError->szText, sizeof pError->szText, "%s",
                  szDetail && *szDetail ? szDetail : curl_easy_strerror(code));
}

// A nonzero return makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK, which maps to
// 12017. A null pointer means the request cannot be aborted.
int ProgressProc(void* pAbort, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const std::atomic<int>* pbAbort = static_cast<const std::atomic<int>*>(pAbort);
    return pbAbort && pbAbort->load() ? 1 : 0;
}

// The options every request shares: https only, certificates verified, abort polled.
bool SetCommonOptions(CURL* pCurl, const char* szUrl, const char* szCaFile,
                      const std::atomic<int>* pbAbort, char* szErrorBuf) {
    // The chain stops at the first option refused, so no request goes out with only part of its
    // settings. NOPROGRESS must be 0 or ProgressProc is not called, and NOSIGNAL keeps libcurl
    // from using signals in a worker thread. libcurl keeps the pointer to szErrorBuf, so the
    // buffer must outlive the transfer.
    bool bOk = curl_easy_setopt(pCurl, CURLOPT_ERRORBUFFER, szErrorBuf) == CURLE_OK &&
               curl_easy_setopt(pCurl, CURLOPT_URL, szUrl) == CURLE_OK &&
               curl_easy_setopt(pCurl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
               curl_easy_setopt(pCurl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
               curl_easy_setopt(pCurl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
               curl_easy_setopt(pCurl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
               curl_easy_setopt(pCurl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
               curl_easy_setopt(pCurl, CURLOPT_CONNECTTIMEOUT, CONNECT_TIMEOUT_S) == CURLE_OK &&
               curl_easy_setopt(pCurl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
               curl_easy_setopt(pCurl, CURLOPT_LOW_SPEED_TIME, STALL_TIMEOUT_S) == CURLE_OK &&
               curl_easy_setopt(pCurl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
               curl_easy_setopt(pCurl, CURLOPT_XFERINFOFUNCTION, ProgressProc) == CURLE_OK &&
               curl_easy_setopt(pCurl, CURLOPT_XFERINFODATA, pbAbort) == CURLE_OK;
    if (bOk && szCaFile && *szCaFile)
        bOk = curl_easy_setopt(pCurl, CURLOPT_CAINFO, szCaFile) == CURLE_OK;
    return bOk;
}

// Shared by DownloadUrl and the write callback for the length of one transfer; pCurl and pSink
// must be set before it starts.
struct Transfer {
    CURL* pCurl = nullptr;
    const DownloadSink* pSink;
    // Bytes received but not yet delivered; less than one block whenever WriteProc returns
    // success.
    std::string sBlock;
    bool bOpened = false;
    // Tells a stop by the sink apart from a real failure, as libcurl reports both as errors.
    bool bStopped = false;
};

// Safe to repeat: bOpened lets only the first call through. pfnOpened may be null, whereas
// pfnBlock is called without a check.
void Open(Transfer* t) {
    if (!t->bOpened && t->pSink->pfnOpened) {
        curl_off_t nLength = -1;
        if (curl_easy_getinfo(t->pCurl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &nLength) != CURLE_OK)
            nLength = -1;
        t->pSink->pfnOpened(t->pSink->pContext, static_cast<long long>(nLength));
    }
    t->bOpened = true;
}

// libcurl passes 1 as the element size, so the third argument is the byte count. With 10000 bytes
// pending and 16000 arriving, one block of 16384 goes out and 9616 bytes wait for the next call.
std::size_t WriteProc(char* pData, std::size_t, std::size_t cbData, void* pTransfer) {
    Transfer* t = static_cast<Transfer*>(pTransfer);
    Open(t);
    t->sBlock.append(pData, cbData);
    std::size_t nDone = 0;
    while (t->sBlock.size() - nDone >= DOWNLOAD_BLOCK_SIZE) {
        if (!t->pSink->pfnBlock(t->pSink->pContext, t->sBlock.data() + nDone,
                                DOWNLOAD_BLOCK_SIZE)) {
            t->bStopped = true;
            // Any count other than cbData makes libcurl end the transfer with CURLE_WRITE_ERROR.
            return 0;
        }
        nDone += DOWNLOAD_BLOCK_SIZE;
    }
    // One erase after the loop moves the remainder only once, however many blocks went out.
    t->sBlock.erase(0, nDone);
    return cbData;
}

} // namespace

// The first call's result is kept for the life of the process: a failed set-up is not tried again,
// and later calls report the same error.
bool InitHttp(DownloadError* pError) {
    static std::once_flag once;
    static CURLcode initCode = CURLE_OK;
    std::call_once(once, [] { initCode = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (initCode != CURLE_OK) SetError(pError, initCode, nullptr);
    return initCode == CURLE_OK;
}

bool CheckHttpConnection(const char* szUrl, const char* szCaFile, const std::atomic<int>* pbAbort,
                         DownloadError* pError) {
    CURL* pCurl = curl_easy_init();
    if (!pCurl) {
        SetError(pError, CURLE_FAILED_INIT, nullptr);
        return false;
    }
    char szErrorBuf[CURL_ERROR_SIZE] = "";
    // Stays in place when an option is refused, so that case is reported as a failure too.
    CURLcode code = CURLE_FAILED_INIT;
    // With CONNECT_ONLY no HTTP request is sent, so a missing file on the server does not make the
    // check fail.
    if (SetCommonOptions(pCurl, szUrl, szCaFile, pbAbort, szErrorBuf) &&
        curl_easy_setopt(pCurl, CURLOPT_CONNECT_ONLY, 1L) == CURLE_OK)
        code = curl_easy_perform(pCurl);
    if (code != CURLE_OK) SetError(pError, code, szErrorBuf);
    curl_easy_cleanup(pCurl);
    return code == CURLE_OK;
}

bool CanonicalizeUrl(const char* szUrl, std::string* pCanonical, DownloadError* pError) {
    CURLU* pUrl = curl_url();
    if (!pUrl) {
        SetError(pError, CURLE_OUT_OF_MEMORY, nullptr);
        return false;
    }
    char* szOut = nullptr;
    CURLUcode uc = curl_url_set(pUrl, CURLUPART_URL, szUrl, CURLU_URLENCODE);
    if (uc == CURLUE_OK) uc = curl_url_get(pUrl, CURLUPART_URL, &szOut, 0);
    if (uc == CURLUE_OK) {
        *pCanonical = szOut;
    } else {
        // Every parser failure gets the number 12005; the text tells them apart. *pCanonical keeps
        // its old value.
        SetError(pError, CURLE_URL_MALFORMAT, curl_url_strerror(uc));
    }
    curl_free(szOut);
    curl_url_cleanup(pUrl);
    return uc == CURLUE_OK;
}

DownloadResult DownloadUrl(const char* szUrl, const char* szAgent, const char* szCaFile,
                           const std::atomic<int>* pbAbort, const DownloadSink& sink,
                           DownloadError* pError) {
    CURL* pCurl = curl_easy_init();
    if (!pCurl) {
        SetError(pError, CURLE_FAILED_INIT, nullptr);
        return DOWNLOAD_OPEN_FAILED;
    }
    // The server and any cache on the way are to deliver the file as it is now.
    curl_slist* pHeaders = curl_slist_append(nullptr, "Pragma: no-cache");
    if (pHeaders) pHeaders = curl_slist_append(pHeaders, "Cache-Control: no-cache");
    Transfer t;
    t.pCurl = pCurl;
    t.pSink = &sink;
    char szErrorBuf[CURL_ERROR_SIZE] = "";
    CURLcode code = CURLE_FAILED_INIT;
    // FAILONERROR turns a status of 400 or more into an error before any body reaches WriteProc,
    // so an error page is not delivered as the file. A sixth redirect ends the transfer with
    // 12156. No limit is set on the total time, only on connecting and stalling.
    if (pHeaders && SetCommonOptions(pCurl, szUrl, szCaFile, pbAbort, szErrorBuf) &&
        curl_easy_setopt(pCurl, CURLOPT_USERAGENT, szAgent) == CURLE_OK &&
        curl_easy_setopt(pCurl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(pCurl, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
        curl_easy_setopt(pCurl, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
        curl_easy_setopt(pCurl, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK &&
        curl_easy_setopt(pCurl, CURLOPT_HTTPHEADER, pHeaders) == CURLE_OK &&
        curl_easy_setopt(pCurl, CURLOPT_WRITEFUNCTION, WriteProc) == CURLE_OK &&
        curl_easy_setopt(pCurl, CURLOPT_WRITEDATA, &t) == CURLE_OK)
        code = curl_easy_perform(pCurl);
    // libcurl does not copy the header list, so it can be freed only once the transfer is over.
    curl_slist_free_all(pHeaders);

    DownloadResult result = DOWNLOAD_DONE;
    // The order matters: an abort and a stop both also leave an error in code and would otherwise
    // count as read failures. The abort flag wins even over a completed transfer, whose last
    // partial block is then not delivered.
    if (pbAbort && pbAbort->load()) {
        result = DOWNLOAD_ABORTED;
    } else if (t.bStopped) {
        result = DOWNLOAD_STOPPED;
    } else if (code != CURLE_OK) {
        result = t.bOpened ? DOWNLOAD_READ_FAILED : DOWNLOAD_OPEN_FAILED;
    } else {
        // An empty body never reaches WriteProc, so the opening is reported here. A body of 40000
        // bytes has sent two full blocks by now and leaves 7232 for the last call. The handle must
        // still exist, as Open reads the length from it.
        Open(&t);
        if (!t.sBlock.empty() && !sink.pfnBlock(sink.pContext, t.sBlock.data(), t.sBlock.size()))
            result = DOWNLOAD_STOPPED;
    }
    curl_easy_cleanup(pCurl);
    // pError is untouched when libcurl succeeded, also when the sink refuses the final block or
    // the abort flag is set after the end.
    if (code != CURLE_OK) SetError(pError, code, szErrorBuf);
    return result;
}
