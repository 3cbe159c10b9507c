// One program instance of the update hand-over, doing what start-up and shutdown do for
// the live update and writing what happens to the log file named by KS_PEER_LOG.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/startup.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "platform/version.h"
#include "platform/window.h"
#include "update/live_update.h"

namespace {

// Opens, appends and closes for each line, so successive instances can share one log, and the
// process id tells them apart.
void Log(const std::string& sLine) {
    if (FILE* f = std::fopen(std::getenv("KS_PEER_LOG"), "a")) {
        std::fprintf(f, "%d %s\n", GetProcessId(), sLine.c_str());
        std::fclose(f);
    }
}

} // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already chosen in the environment. It has to be set
    // before PlatformInit.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    SetRestartArguments(argc, argv);
    std::string sArgs;
    for (int i = 1; i < argc; ++i)
        sArgs += std::string(" [") + argv[i] + "]";
    if (!PlatformInit(argc, argv)) return 1;
    // Answers a message box with OK at once, since nobody is there to click, and keeps its text in
    // the log.
    SetMessageBoxHook([](const MessageBoxCall& call) {
        Log("box " + call.text);
        return IDOK;
    });
    GetProgramPath(szExePath, sizeof szExePath);
    DeriveProgramNames();
    ReadProductVersion(szExePath, szVersion, sizeof szVersion);
    std::snprintf(szIniFile, sizeof szIniFile, "%s", std::getenv("KS_PEER_INI"));
    std::string sAppData = std::getenv("KS_PEER_APPDATA");
    // Points into sAppData, which therefore has to outlive its use; the pointer is cleared before
    // main returns.
    szAppDataDir = sAppData.data();
    Log(std::string("start ") + szVersion + " " + szExePath + sArgs);

    WaitForPreviousInstance();
    int nContinue = FinishUpdate();
    Log("finish " + std::to_string(nContinue));
#ifdef KS_PEER_RUNS_UPDATE
    // Runs only in builds with KS_PEER_RUNS_UPDATE, and only when FinishUpdate returned nonzero.
    if (nContinue) Log("update " + std::to_string(DoLiveUpdate(nullptr, &updateContext)));
#endif
    StartNextInstance();
    Log("end");
    szAppDataDir = nullptr;
    PlatformShutdown();
    return 0;
}
