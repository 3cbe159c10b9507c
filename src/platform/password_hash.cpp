/*
 * Turns a password into a self-describing text and later tests a password against such a text.
 * Making one draws a salt, derives the hash and writes both in hex. Checking first reads the
 * iteration count, then the salt, and derives again with those stored values to compare 32 raw
 * bytes. Both directions share the same derivation and scheme name, so a change to either affects
 * texts already stored.
 */
#include "platform/password_hash.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr char HASH_SCHEME[] = "pbkdf2-sha256";
constexpr std::size_t SALT_LEN = 16;
constexpr std::size_t HASH_LEN = 32;
constexpr std::size_t MAX_SALT_LEN = 64;
// Bounds what a settings file can ask of a verification, so a hand-edited value cannot
// freeze the program for minutes.
constexpr long MAX_ITERATIONS = 10000000;

// Needs room for HASH_LEN bytes at pOut. OpenSSL reports success as exactly 1, hence the
// comparison.
bool Derive(const char* pPassword, std::size_t nLen, const unsigned char* pSalt,
            std::size_t nSaltLen, int nIterations, unsigned char* pOut) {
    return PKCS5_PBKDF2_HMAC(pPassword, static_cast<int>(nLen), pSalt, static_cast<int>(nSaltLen),
                             nIterations, EVP_sha256(), static_cast<int>(HASH_LEN), pOut) == 1;
}

// Needs 2 * n + 1 characters at szOut. The high half of a byte goes first: 0xA7 becomes "a7", the
// order FromHex reads back.
void ToHex(const unsigned char* p, std::size_t n, char* szOut) {
    static const char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < n; ++i) {
        szOut[2 * i] = kDigits[p[i] >> 4];
        szOut[2 * i + 1] = kDigits[p[i] & 0x0F];
    }
    szOut[2 * n] = 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes exactly nChars hex digits into nChars / 2 bytes.
bool FromHex(const char* sz, std::size_t nChars, unsigned char* pOut) {
    // An odd count would leave half a byte and make the loop read one character past the range.
    if (nChars % 2) return false;
    for (std::size_t i = 0; i < nChars; i += 2) {
        int hi = HexValue(sz[i]);
        int lo = HexValue(sz[i + 1]);
        if (hi < 0 || lo < 0) return false;
        pOut[i / 2] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return true;
}

} // namespace

bool MakePasswordHash(const char* pPassword, std::size_t nLen, char* szOut, std::size_t cbOut) {
    // The text needs 13 + 1 + 6 + 1 + 32 + 1 + 64 = 118 characters plus its terminator, which fits
    // the required 160.
    if (cbOut < PASSWORD_HASH_TEXT_LEN) return false;
    unsigned char salt[SALT_LEN];
    unsigned char hash[HASH_LEN];
    if (RAND_bytes(salt, sizeof salt) != 1) return false;
    if (!Derive(pPassword, nLen, salt, sizeof salt, PASSWORD_HASH_ITERATIONS, hash)) return false;
    char szSalt[2 * SALT_LEN + 1];
    char szHash[2 * HASH_LEN + 1];
    ToHex(salt, sizeof salt, szSalt);
    ToHex(hash, sizeof hash, szHash);
    OPENSSL_cleanse(hash, sizeof hash);
    int n = std::snprintf(szOut, cbOut, "%s$%d$%s$%s", HASH_SCHEME, PASSWORD_HASH_ITERATIONS,
                          szSalt, szHash);
    return n > 0 && static_cast<std::size_t>(n) < cbOut;
}

long PasswordHashIterations(const char* szStored) {
    std::size_t nScheme = std::strlen(HASH_SCHEME);
    if (!szStored || std::strncmp(szStored, HASH_SCHEME, nScheme) != 0 || szStored[nScheme] != '$')
        return 0;
    const char* pIterations = szStored + nScheme + 1;
    char* pEnd = nullptr;
    long nIterations = std::strtol(pIterations, &pEnd, 10);
    // Digits must be present and end at '$'. A number too large for long comes back from strtol as
    // LONG_MAX, so the upper bound rejects it too.
    if (pEnd == pIterations || *pEnd != '$' || nIterations < 1 || nIterations > MAX_ITERATIONS)
        return 0;
    return nIterations;
}

bool PasswordMatchesHash(const char* pPassword, std::size_t nLen, const char* szStored) {
    long nIterations = PasswordHashIterations(szStored);
    // A low count would let a copy of the settings file be searched cheaply.
    if (nIterations < PASSWORD_HASH_MIN_ITERATIONS) return false;
    // This strchr cannot return null: a nonzero count means the '$' after the digits was found.
    const char* pSalt = std::strchr(szStored + std::strlen(HASH_SCHEME) + 1, '$') + 1;
    const char* pSaltEnd = std::strchr(pSalt, '$');
    if (!pSaltEnd) return false;
    std::size_t nSaltChars = static_cast<std::size_t>(pSaltEnd - pSalt);
    const char* pHash = pSaltEnd + 1;
    unsigned char salt[MAX_SALT_LEN];
    unsigned char stored[HASH_LEN];
    // The length check must precede decoding: 128 hex digits fill the 64-byte salt buffer exactly.
    if (nSaltChars == 0 || nSaltChars > 2 * MAX_SALT_LEN || !FromHex(pSalt, nSaltChars, salt))
        return false;
    if (std::strlen(pHash) != 2 * HASH_LEN || !FromHex(pHash, 2 * HASH_LEN, stored)) return false;
    unsigned char derived[HASH_LEN];
    if (!Derive(pPassword, nLen, salt, nSaltChars / 2, static_cast<int>(nIterations), derived))
        return false;
    // An ordinary memcmp may stop at the first difference, so its duration could show how much of
    // the hash agreed.
    bool bMatch = CRYPTO_memcmp(derived, stored, HASH_LEN) == 0;
    OPENSSL_cleanse(derived, sizeof derived);
    return bMatch;
}

void WipeSecret(void* p, std::size_t n) {
    OPENSSL_cleanse(p, n);
}
