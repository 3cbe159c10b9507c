// Key reads from a large settings file (the largest the reader takes, full of host
// sections): the reader as the program uses it, which parses the file once while it stays
// unchanged, beside reading and parsing the whole file for every key in the same run.
//   bench_settings [READS]   default 2000
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "app/settings.h"
#include "platform/files.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    int nReads = argc > 1 ? std::atoi(argv[1]) : 2000;
    fs::path dir = fs::temp_directory_path() / ("ks-settings-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path file = dir / "kestrel.ini";
    std::string sText;
    for (int i = 0; sText.size() < SETTINGS_FILE_LIMIT - 200; ++i)
        sText += "[host" + std::to_string(i) + "]\nTelnetPort=23\nTelnetTerm=tvi925\n";
    sText += "[TERMSTART]\nSTARTTELNETS=3\n";
    std::ofstream(file, std::ios::binary) << sText;
    // A file changed within the last two seconds is parsed at every read (its time stamps
    // cannot tell a further change yet); the program's file is older.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    using Clock = std::chrono::steady_clock;
    auto tStart = Clock::now();
    unsigned nSum = 0;
    for (int i = 0; i < nReads; ++i)
        nSum += GetPrivateProfileInt("TERMSTART", "STARTTELNETS", 0, file.c_str());
    double dCached = std::chrono::duration<double, std::micro>(Clock::now() - tStart).count();

    int nPeerReads = std::max(1, nReads / 20);
    tStart = Clock::now();
    for (int i = 0; i < nPeerReads; ++i) {
        std::string sRead;
        ReadWholeFile(file.c_str(), &sRead);
        char szValue[16];
        ProfileGetString(sRead, "TERMSTART", "STARTTELNETS", "0", szValue, sizeof szValue);
        nSum += static_cast<unsigned>(std::atoi(szValue));
    }
    double dPeer = std::chrono::duration<double, std::micro>(Clock::now() - tStart).count();
    fs::remove_all(dir);
    std::printf("settings key read, %zu-byte file: %.2f us per read (parsed once) vs %.1f us per "
                "read (read and parsed per key, the peer), %.0fx (check %u)\n",
                sText.size(), dCached / nReads, dPeer / nPeerReads,
                (dPeer / nPeerReads) / (dCached / nReads), nSum);
    return 0;
}
