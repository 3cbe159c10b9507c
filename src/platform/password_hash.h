// Stored password hashes: PBKDF2-HMAC-SHA256 with a random salt, kept as the text
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" so that the iteration count can be
// raised later without invalidating stored values.
#pragma once

#include <cstddef>

// Room for the stored text and its terminator.
constexpr std::size_t PASSWORD_HASH_TEXT_LEN = 160;
// The count new hashes get (current guidance for PBKDF2-HMAC-SHA256), and the least a
// stored hash may have: what earlier releases of the tool wrote, accepted until the
// password is set again.
constexpr int PASSWORD_HASH_ITERATIONS = 600000;
constexpr int PASSWORD_HASH_MIN_ITERATIONS = 200000;

// Writes the stored form of the password with a fresh salt into szOut (at least
// PASSWORD_HASH_TEXT_LEN bytes). False when no random salt or hash could be made.
bool MakePasswordHash(const char* pPassword, std::size_t nLen, char* szOut, std::size_t cbOut);
// True when the password gives the stored hash; compared in constant time. An empty,
// malformed or unknown stored form matches nothing, nor does one with fewer than
// PASSWORD_HASH_MIN_ITERATIONS.
bool PasswordMatchesHash(const char* pPassword, std::size_t nLen, const char* szStored);
// The iteration count of a stored form, 0 when it is none.
long PasswordHashIterations(const char* szStored);
// Overwrites a buffer that held a secret, in a way the compiler may not drop.
void WipeSecret(void* p, std::size_t n);
