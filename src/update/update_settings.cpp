/*
 * Reads the update's settings from the section "Update" of the settings file, derives and checks
 * the names of its temporary files, and builds the command line of the next instance. The settings
 * are read anew at each call. SetRestartArguments must run before SetRestartCommand, which puts
 * the stored arguments behind the program name in szRestartCommand.
 */
#include "update/update_settings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "app/app.h"
#include "app/settings.h"
#include "platform/process.h"
#include "update/live_update.h"

namespace {

constexpr char kDefaultBaseAddress[] = "https://www.corax.example/de/download/SW";
constexpr int DEFAULT_DOWNLOAD_LIMIT = 256 << 20;
constexpr int MIN_DOWNLOAD_LIMIT = 16384;

std::string ReadUpdateString(const char* szKey, const char* szDefault) {
    char sz[MAX_PATH_LEN];
    GetPrivateProfileString("Update", szKey, szDefault, sz, sizeof sz, szIniFile);
    return sz;
}

// The arguments of this run, quoted for SplitCommandLine.
std::string sRestartArguments;

} // namespace

std::string UpdateBaseAddress() {
    std::string s = ReadUpdateString("BaseAddress", kDefaultBaseAddress);
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

long long UpdateDownloadLimit() {
    return GetProfileIntInRange("Update", "MaxDownloadSize", DEFAULT_DOWNLOAD_LIMIT,
                                MIN_DOWNLOAD_LIMIT, INT_MAX, szIniFile);
}

std::string UpdateSignatureFile(const char* szTemp) {
    std::string s = szTemp;
    // The extension is dropped only when no slash follows the dot: ksxAb12Cd.tmp gives
    // ksxAb12Cd.sig, while in /my.dir/file the dot belongs to the folder and the result is
    // /my.dir/file.sig.
    std::size_t nDot = s.rfind('.');
    if (nDot != std::string::npos && s.find('/', nDot) == std::string::npos) s.resize(nDot);
    return s + ".sig";
}

bool IsUpdateFile(const char* szPath) {
    if (!szAppDataDir || !*szAppDataDir) return false;
    std::size_t nDir = std::strlen(szAppDataDir);
    if (std::strncmp(szPath, szAppDataDir, nDir) != 0) return false;
    // The name is taken right behind the folder text, so szAppDataDir must end with its slash.
    // Allowing only letters and digits in the middle keeps out slashes and thus subfolders.
    std::string_view sName(szPath + nDir);
    // "ksx" XXXXXX ".tmp"
    if (sName.size() != 3 + 6 + 4 || sName.substr(0, 3) != "ksx") return false;
    for (char c : sName.substr(3, 6))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    std::string_view sSuffix = sName.substr(9);
    return sSuffix == ".tmp" || sSuffix == ".exe" || sSuffix == ".sig";
}

std::string UpdateCaFile() {
    return ReadUpdateString("CaFile", "");
}

// The key is stored as the one line of base64 between the PEM armour lines, which is all
// an Ed25519 public key needs.
std::string SignerPublicKeyPem() {
    std::string sKey = ReadUpdateString("SignerKey", "");
    // Returned without the armour lines, so that a missing key still tests as empty.
    if (sKey.empty()) return sKey;
    return "-----BEGIN PUBLIC KEY-----\n" + sKey + "\n-----END PUBLIC KEY-----\n";
}

void SetRestartArguments(int argc, char** argv) {
    sRestartArguments.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) sRestartArguments += ' ';
        sRestartArguments += QuoteCommandArgument(argv[i]);
    }
}

bool SetRestartCommand(const char* szProgram) {
    std::string s = QuoteCommandArgument(szProgram);
    if (!sRestartArguments.empty()) s += " " + sRestartArguments;
    if (s.size() >= sizeof szRestartCommand) {
        // A command cut short could start something else, so none is kept; StartNextInstance does
        // nothing with an empty one.
        szRestartCommand[0] = 0;
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(szRestartCommand, s.c_str(), s.size() + 1);
    return true;
}
