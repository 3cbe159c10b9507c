// The live update's settings (section "Update") and the command line it hands on.
#pragma once

#include <string>

constexpr char NO_UPDATE[] = "NoUpdate";

// The server's folder of the current release, an https URL ending in "/de/download/SW".
std::string UpdateBaseAddress();
// A CA file to trust instead of the system's authorities; empty for the system's.
std::string UpdateCaFile();
// The most bytes a download may have ("MaxDownloadSize", default 256 MiB).
long long UpdateDownloadLimit();
// The signature kept beside a downloaded program file.
std::string UpdateSignatureFile(const char* szTemp);
// Whether a file named by the update keys is one the update made: a file of the update's
// names ("ksx" and six letters or digits, then ".tmp", ".exe" or ".sig") directly in the
// update folder. No other file is ever deleted for the update keys.
bool IsUpdateFile(const char* szPath);

// The maker's Ed25519 public key as PEM text; empty when none is configured, and then no
// download is ever accepted.
std::string SignerPublicKeyPem();

// szRestartCommand := the program, followed by a blank and the arguments of this run when
// there are any; false (and szRestartCommand empty) when that does not fit.
bool SetRestartCommand(const char* szProgram);
