// HTTPS downloads for the live update, run synchronously in the caller's (worker) thread.
// Only https is spoken, also on redirects, and the server's certificate is always
// verified: against the system's authorities, or those of a CA file when one is given.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

constexpr std::size_t DOWNLOAD_BLOCK_SIZE = 16384;

// Why a step failed: the Internet error code (12001 and up) that means the same, or 0 when
// none does; and the download library's own text.
struct DownloadError {
    int nInternetError = 0;
    char szText[256] = "";
};

// Readies the download library once per process; false when it cannot be used.
bool InitHttp(DownloadError* pError);
// Connects to the server of the URL (TLS handshake included) and disconnects again.
bool CheckHttpConnection(const char* szUrl, const char* szCaFile, const std::atomic<int>* pbAbort,
                         DownloadError* pError);
// The URL in its canonical form (scheme and host in lower case, path escaped and resolved).
bool CanonicalizeUrl(const char* szUrl, std::string* pCanonical, DownloadError* pError);

// Where the body goes. pfnOpened runs once, when the server has accepted the request, with
// the length the server announced (-1: none); pfnBlock then gets the body in blocks of
// DOWNLOAD_BLOCK_SIZE bytes (only the last may be shorter) and returns false to stop the
// transfer.
struct DownloadSink {
    void* pContext;
    void (*pfnOpened)(void* pContext, long long nAnnounced);
    bool (*pfnBlock)(void* pContext, const void* pData, std::size_t cbData);
};

enum DownloadResult {
    DOWNLOAD_DONE,
    DOWNLOAD_OPEN_FAILED, // no answer with a body: connection, certificate, HTTP status
    DOWNLOAD_READ_FAILED, // the transfer broke off after it had begun
    DOWNLOAD_STOPPED,     // pfnBlock returned false
    DOWNLOAD_ABORTED      // *pbAbort became nonzero
};

// Fetches the URL, polling *pbAbort at least once a second.
DownloadResult DownloadUrl(const char* szUrl, const char* szAgent, const char* szCaFile,
                           const std::atomic<int>* pbAbort, const DownloadSink& sink,
                           DownloadError* pError);
