/*
 * Checks a file's bytes against a detached Ed25519 signature and, on request, writes those same
 * bytes to a new place. Both entry points load the whole content into memory and pass it to
 * VerifyBytes, which loads the signature and the key itself. The copy goes on to WriteProgramFile
 * only after the check has held.
 */
#include "platform/signature.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "platform/process.h"
#include "platform/temp_file.h"

namespace {

constexpr std::size_t ED25519_SIGNATURE_LEN = 64;
// Program files beyond this size are not ours; the check reads the whole file.
constexpr std::streamoff MAX_SIGNED_FILE = 512LL * 1024 * 1024;

// Opening at the end makes tellg give the size, so the limit is checked before any memory is
// reserved.
bool ReadFile(const char* szPath, std::string* pContent, std::streamoff nMax) {
    std::ifstream f(szPath, std::ios::binary | std::ios::ate);
    if (!f) return false;
    std::streamoff n = f.tellg();
    if (n < 0 || n > nMax) return false;
    pContent->resize(static_cast<std::size_t>(n));
    f.seekg(0);
    f.read(pContent->data(), n);
    return f.gcount() == n;
}

bool VerifyBytes(const std::string& sContent, const char* szSignatureFile,
                 const char* szPublicKeyPem) {
    if (!szPublicKeyPem || !*szPublicKeyPem) return false;
    std::string sSignature;
    // The limit of 65 lets a file one byte too long be read, and the size test then rejects it; a
    // longer one already fails in ReadFile.
    if (!ReadFile(szSignatureFile, &sSignature, ED25519_SIGNATURE_LEN + 1) ||
        sSignature.size() != ED25519_SIGNATURE_LEN)
        return false;

    BIO* pBio = BIO_new_mem_buf(szPublicKeyPem, static_cast<int>(std::strlen(szPublicKeyPem)));
    if (!pBio) return false;
    EVP_PKEY* pKey = PEM_read_bio_PUBKEY(pBio, nullptr, nullptr, nullptr);
    BIO_free(pBio);
    if (!pKey) return false;
    bool bValid = false;
    if (EVP_PKEY_id(pKey) == EVP_PKEY_ED25519) {
        if (EVP_MD_CTX* pCtx = EVP_MD_CTX_new()) {
            // Ed25519 hashes internally, so no digest is named and the content goes in with one
            // call.
            bValid = EVP_DigestVerifyInit(pCtx, nullptr, nullptr, nullptr, pKey) == 1 &&
                     EVP_DigestVerify(
                         pCtx, reinterpret_cast<const unsigned char*>(sSignature.data()),
                         sSignature.size(), reinterpret_cast<const unsigned char*>(sContent.data()),
                         sContent.size()) == 1;
            EVP_MD_CTX_free(pCtx);
        }
    }
    EVP_PKEY_free(pKey);
    return bValid;
}

} // namespace

bool VerifyFileSignature(const char* szFile, const char* szSignatureFile,
                         const char* szPublicKeyPem) {
    std::string sContent;
    return ReadFile(szFile, &sContent, MAX_SIGNED_FILE) &&
           VerifyBytes(sContent, szSignatureFile, szPublicKeyPem);
}

bool CopySignedProgramFile(const char* szFrom, const char* szSignatureFile,
                           const char* szPublicKeyPem, const char* szTo, bool bFailIfExists) {
    int fdFrom = open(szFrom, O_RDONLY | O_CLOEXEC);
    if (fdFrom < 0) return false;
    struct stat st;
    std::string sContent;
    // The size limit comes before the resize, and only regular files have a size to rely on here.
    bool bRead = fstat(fdFrom, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MAX_SIGNED_FILE;
    if (bRead) {
        // One read of the file: the bytes checked are the bytes written.
        sContent.resize(static_cast<std::size_t>(st.st_size));
        std::size_t n = 0;
        while (n < sContent.size()) {
            ssize_t k = read(fdFrom, sContent.data() + n, sContent.size() - n);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) break;
            n += static_cast<std::size_t>(k);
        }
        char c;
        // A file that shrank leaves n short, and one that grew still yields a byte here; both
        // count as a failed read.
        bRead = n == sContent.size() && read(fdFrom, &c, 1) == 0;
    }
    close(fdFrom);
    if (!bRead || !VerifyBytes(sContent, szSignatureFile, szPublicKeyPem)) {
        // Set after close, which could change errno; failed reads give this code too, while a
        // failed open keeps its own.
        errno = EBADMSG;
        return false;
    }
    return WriteProgramFile(szTo, st.st_mode & 0777, bFailIfExists, [&sContent](int fdTo) {
        return WriteAllToFile(fdTo, sContent.data(), sContent.size());
    });
}
