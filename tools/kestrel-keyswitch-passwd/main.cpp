// kestrel-keyswitch-passwd: sets the password of the key switch. The password is read
// without echo (or from standard input when that is no terminal) and only its salted
// hash reaches the settings file; the password itself is never printed or stored.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/cmdline.h"
#include "app/settings.h"
#include "kiosk/key_switch.h"
#include "platform/password_hash.h"
#include "platform/secret_input.h"

namespace {

constexpr char USAGE[] = "usage: kestrel-keyswitch-passwd [-I[=]file]\n"
                         "Reads the key-switch password and writes its hash into the settings\n"
                         "file (the program's own one unless -I names another). A hash an\n"
                         "earlier release wrote with fewer iterations stays valid until the\n"
                         "password is set again with this tool.\n";

// Room for the longest password and its terminator; a longer line does not fit.
constexpr std::size_t PASSWORD_BUF_LEN = KEY_SWITCH_PASSWORD_MAX + 1;

bool ReadPassword(const char* szPrompt, char* szBuf, std::size_t* pnLen) {
    if (ReadSecretLine(szPrompt, szBuf, PASSWORD_BUF_LEN, pnLen)) {
        if (*pnLen > 0) return true;
        std::fputs("kestrel-keyswitch-passwd: an empty password cannot be entered in the "
                   "dialog\n",
                   stderr);
        return false;
    }
    if (errno == EMSGSIZE)
        std::fprintf(stderr, "kestrel-keyswitch-passwd: the password has more than %d bytes\n",
                     KEY_SWITCH_PASSWORD_MAX);
    else if (errno == ECANCELED)
        std::fputs("kestrel-keyswitch-passwd: cancelled\n", stderr);
    else if (errno == ENODATA)
        std::fputs("kestrel-keyswitch-passwd: no password given\n", stderr);
    else
        std::fprintf(stderr, "kestrel-keyswitch-passwd: cannot read the password: %s\n",
                     std::strerror(errno));
    return false;
}

// The settings file as the program would use it; false after a message when there is none.
bool ChooseSettingsFile(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* szArg = argv[i];
        bool bIniOption = szArg[0] == '-' && (szArg[1] == 'I' || szArg[1] == 'i');
        if (!bIniOption) {
            std::fputs(USAGE, stderr);
            return false;
        }
        if (!SetIniFileOption(szArg + 2) || !bIniFromCommandLine) {
            std::fprintf(stderr, "kestrel-keyswitch-passwd: cannot use the settings file '%s'\n",
                         szArg + 2);
            return false;
        }
    }
    if (bIniFromCommandLine) return true;
    if (LocateSettingsFile(szIniFile, sizeof szIniFile, "kestrel.ini", "Corax", true)) return true;
    std::fputs("kestrel-keyswitch-passwd: no folder for the settings file\n", stderr);
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (!ChooseSettingsFile(argc, argv)) return 2;
    char szOld[PASSWORD_HASH_TEXT_LEN];
    GetPrivateProfileString(KEY_SWITCH_SECTION, KEY_SWITCH_HASH_KEY, "", szOld, sizeof szOld,
                            szIniFile);
    long nOldIterations = PasswordHashIterations(szOld);

    char szPassword[PASSWORD_BUF_LEN];
    char szRepeat[PASSWORD_BUF_LEN];
    std::size_t nLen = 0;
    std::size_t nRepeat = 0;
    bool bOk = ReadPassword("Key-switch password: ", szPassword, &nLen);
    // Typing blind, the user confirms; a pipe is taken as it is.
    if (bOk && InputIsTerminal()) {
        bOk = ReadPassword("Repeat the password: ", szRepeat, &nRepeat);
        if (bOk && (nRepeat != nLen || std::memcmp(szPassword, szRepeat, nLen) != 0)) {
            std::fputs("kestrel-keyswitch-passwd: the passwords differ\n", stderr);
            bOk = false;
        }
        WipeSecret(szRepeat, sizeof szRepeat);
    }
    char szHash[PASSWORD_HASH_TEXT_LEN];
    if (bOk && !MakePasswordHash(szPassword, nLen, szHash, sizeof szHash)) {
        std::fputs("kestrel-keyswitch-passwd: cannot make the hash\n", stderr);
        bOk = false;
    }
    WipeSecret(szPassword, sizeof szPassword);
    if (!bOk) return 1;

    if (!WritePrivateProfileString(KEY_SWITCH_SECTION, KEY_SWITCH_HASH_KEY, szHash, szIniFile)) {
        std::fprintf(stderr, "kestrel-keyswitch-passwd: cannot write %s: %s\n", szIniFile,
                     std::strerror(errno));
        return 1;
    }
    std::printf("Key-switch password set in %s\n", szIniFile);
    if (nOldIterations > 0 && nOldIterations < PASSWORD_HASH_ITERATIONS)
        std::printf("The previous hash had %ld iterations and was accepted until now; the new "
                    "one has %d.\n",
                    nOldIterations, PASSWORD_HASH_ITERATIONS);
    return 0;
}
