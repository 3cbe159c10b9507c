#include "platform/signature.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

constexpr std::size_t ED25519_SIGNATURE_LEN = 64;
// Program files beyond this size are not ours; the check reads the whole file.
constexpr std::streamoff MAX_SIGNED_FILE = 512LL * 1024 * 1024;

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

} // namespace

bool VerifyFileSignature(const char* szFile, const char* szSignatureFile,
                         const char* szPublicKeyPem) {
    if (!szPublicKeyPem || !*szPublicKeyPem) return false;
    std::string sSignature, sContent;
    if (!ReadFile(szSignatureFile, &sSignature, ED25519_SIGNATURE_LEN + 1) ||
        sSignature.size() != ED25519_SIGNATURE_LEN)
        return false;
    if (!ReadFile(szFile, &sContent, MAX_SIGNED_FILE)) return false;

    BIO* pBio = BIO_new_mem_buf(szPublicKeyPem, static_cast<int>(std::strlen(szPublicKeyPem)));
    if (!pBio) return false;
    EVP_PKEY* pKey = PEM_read_bio_PUBKEY(pBio, nullptr, nullptr, nullptr);
    BIO_free(pBio);
    if (!pKey) return false;
    bool bValid = false;
    if (EVP_PKEY_id(pKey) == EVP_PKEY_ED25519) {
        if (EVP_MD_CTX* pCtx = EVP_MD_CTX_new()) {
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
