// Detached Ed25519 signatures of update files: the signature file holds the 64 raw bytes
// the maker's key made over the whole program file.
#pragma once

// True only when szPublicKeyPem is an Ed25519 public key in PEM form and the signature file
// holds a valid signature of the file by that key. Every other outcome (no key, a key of
// another kind, a missing or malformed signature, unreadable files) is false.
bool VerifyFileSignature(const char* szFile, const char* szSignatureFile,
                         const char* szPublicKeyPem);
// Copies a signed program file as CopyProgramFile does, reading it once and writing exactly
// the bytes whose signature held; a file whose signature fails is not copied (EBADMSG).
bool CopySignedProgramFile(const char* szFrom, const char* szSignatureFile,
                           const char* szPublicKeyPem, const char* szTo, bool bFailIfExists);
