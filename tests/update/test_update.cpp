/*
 * Runs the live update from the dialog to the restarted program: the worker against a test server,
 * the start-up steps that finish or clear an update, and the whole hand-over between real
 * processes. Tests press dialog buttons and then pump messages, because the worker's texts and
 * result reach the dialog that way. They share updateContext, szRestartCommand, szExePath and the
 * ini keys "OldExe", "NewExe" and "Temp", which read "NoUpdate" when nothing is pending. A test
 * that replaces the message box hook or szExePath therefore puts it back, and dialogs are closed
 * before the test ends.
 */
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/errors.h"
#include "app/resources.h"
#include "app/settings.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "update/live_update.h"
#include "update/update_settings.h"
#include "update_fixture.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Reads from the dialog that is open now, so texts have to be checked before the press that closes
// it.
std::string Text(int nId) {
    char sz[2048];
    GetDlgItemText(updateContext.hUpdateDlg, nId, sz, sizeof sz);
    return sz;
}

// Builds the expected text from the same string resource the program uses, so the tests do not
// repeat its wording. The arguments must match the conversions in that resource in number, type
// and order, as for printf.
template <typename... Args>
std::string Message(UINT uId, Args... args) {
    char szFormat[1024], szText[2048];
    LoadLocalizedString(uId, szFormat, sizeof szFormat);
    std::snprintf(szText, sizeof szText, szFormat, args...);
    return szText;
}

// Pumps messages until the condition holds; false after a generous watchdog.
template <typename F>
bool PumpUntil(F condition) {
    // The condition is tested before the clock, so one that already holds returns true without a
    // single message being dispatched.
    Clock::time_point tEnd = Clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (Clock::now() > tEnd) return false;
        PumpMessages(20);
    }
    return true;
}

// Opens the dialog, presses "Next >>" and waits for the worker's result.
int RunUpdateDialog() {
    OpenLiveUpdateDialog(nullptr);
    // 0 is neither 3 (update prepared) nor 4 (ended without one), so a dialog that did not open
    // fails the caller's check.
    if (!updateContext.hUpdateDlg) return 0;
    PressDlgButton(updateContext.hUpdateDlg, IDOK);
    // The result can be ignored: after a timeout the state is still below 3, and the caller's
    // comparison reports it.
    PumpUntil([] { return updateContext.nUpdateState >= 3; });
    // The texts the worker posted before its result are in by now; later ones too.
    PumpMessages(50);
    return updateContext.nUpdateState;
}

void SetArguments(std::vector<std::string> args) {
    // The pointers lead into the by-value strings and end with this function. No closing null
    // pointer is added; the count alone gives the length.
    std::vector<char*> argv;
    for (std::string& s : args)
        argv.push_back(s.data());
    SetRestartArguments(static_cast<int>(argv.size()), argv.data());
}

// Looks at the owner's execute bit only; a file that does not exist counts as not executable.
bool IsExecutable(const fs::path& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

} // namespace

TEST_F(UpdateServer, NewerSignedReleaseIsPreparedAndCancelUndoesIt) {
    WriteSettings("new");
    SetArguments({"kestrel", "M", "two words"});
    ASSERT_EQ(RunUpdateDialog(), 3) << Text(IDC_UPDATE_RESULT) << Text(IDC_UPDATE_ERROR);
    EXPECT_EQ(Text(IDC_UPDATE_ERROR), "ALL OK - ready to start new program");
    EXPECT_EQ(Text(IDOK), "Restart KSX");
    EXPECT_EQ(Text(IDC_UPDATE_REMOTE_VERSION), "Version in the internet: 0.265");
    EXPECT_EQ(Text(IDC_UPDATE_CONNECT), "Connecting to internet ok");

    // The suffix is the end of the installed version: 0.264 gives KESTREL.264.
    fs::path backup = install / "KESTREL.264";
    EXPECT_EQ(Text(IDC_UPDATE_PROGRESS), "Backup stored as: " + backup.string());
    EXPECT_EQ(ReadText(backup), ReadText(KS_PEER_OLD));
    EXPECT_EQ(Setting("OldExe"), szExePath);
    fs::path newExe = Setting("NewExe");
    fs::path temp = Setting("Temp");
    EXPECT_EQ(newExe.parent_path(), appData);
    EXPECT_EQ(newExe.extension(), ".exe");
    EXPECT_EQ(temp.extension(), ".tmp");
    // Both files hold the new release, for different uses: "NewExe" is the program to be started,
    // "Temp" the copy which that program then puts over "OldExe".
    EXPECT_EQ(ReadText(newExe), ReadText(KS_PEER_NEW));
    EXPECT_EQ(ReadText(temp), ReadText(KS_PEER_NEW));
    EXPECT_TRUE(IsExecutable(newExe));
    // The path of the new program takes the place of the first argument, "kestrel". The others
    // follow, quoted only where needed: M stays bare, two words gets quotes.
    EXPECT_EQ(std::string(szRestartCommand), newExe.string() + " M \"two words\"");

    // In state 3 nothing has been started yet, so Cancel can still take everything back: the
    // backup, both downloaded files, the keys and the restart command.
    PressDlgButton(updateContext.hUpdateDlg, IDCANCEL);
    EXPECT_EQ(updateContext.hUpdateDlg, nullptr);
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_FALSE(fs::exists(newExe));
    EXPECT_FALSE(fs::exists(temp));
    for (const char* szKey : {"OldExe", "NewExe", "Temp"})
        EXPECT_EQ(Setting(szKey), "NoUpdate") << szKey;
    EXPECT_STREQ(szRestartCommand, "");
}

struct RejectedCase {
    const char* szName;
    const char* szFolder;
    bool bWithKey;
    // A function instead of a finished string, because kRejected is filled during static
    // initialisation; this way the string resource is loaded only while the test runs.
    std::string (*pfnExpected)();
};

// Found by GoogleTest through overload lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const RejectedCase& c, std::ostream* pOut) {
    *pOut << c.szName;
}

class RejectedUpdate : public UpdateServer, public testing::WithParamInterface<RejectedCase> {};

std::string NoValidUpdate() {
    return Message(61779);
}

// Signature trouble of any kind gives one common message. "NoSignerKeyConfigured" uses the release
// that installs elsewhere in these tests, so the missing key alone makes it fail. In the version
// messages the offered version comes first and the installed one second: 0.263 offered to 0.264.
const RejectedCase kRejected[] = {
    {"WrongSignature", "badsig", true, NoValidUpdate},
    {"MissingSignature", "nosig", true, NoValidUpdate},
    {"OtherSignersKey", "other", true, NoValidUpdate},
    {"NoSignerKeyConfigured", "new", false, NoValidUpdate},
    {"OlderVersion", "older", true, [] { return Message(61774, "0.263", "0.264"); }},
    {"SameVersion", "same", true, [] { return Message(61774, "0.264", "0.264"); }},
    {"MainVersionChange", "major", true, [] { return Message(61773, "1.001", "0.264"); }},
};

TEST_P(RejectedUpdate, NothingReachesTheProgramFolder) {
    WriteSettings(GetParam().szFolder, GetParam().bWithKey);
    // Collects any message box, since a refusal has to show up in the dialog's result text and
    // nowhere else.
    std::vector<std::string> boxes;
    SetMessageBoxHook([&](const MessageBoxCall& call) {
        boxes.push_back(call.text);
        return IDOK;
    });
    ASSERT_EQ(RunUpdateDialog(), 4);
    SetMessageBoxHook({});
    EXPECT_EQ(Text(IDC_UPDATE_RESULT), GetParam().pfnExpected());
    EXPECT_EQ(Text(IDOK), "Finish");
    EXPECT_EQ(Text(IDCANCEL), "Finish");
    EXPECT_TRUE(boxes.empty());

    // Compares the complete listing, so a backup or a partial copy would fail the test just as a
    // changed program would.
    std::vector<std::string> installed;
    for (const fs::directory_entry& e : fs::directory_iterator(install))
        installed.push_back(e.path().filename().string());
    EXPECT_EQ(installed, std::vector<std::string>{"kestrel"});
    EXPECT_EQ(ReadText(install / "kestrel"), ReadText(KS_PEER_OLD));
    EXPECT_TRUE(UpdateFiles(appData).empty());
    for (const char* szKey : {"OldExe", "NewExe", "Temp"})
        EXPECT_EQ(Setting(szKey), "NoUpdate") << szKey;
    EXPECT_STREQ(szRestartCommand, "");

    // After a refusal both buttons read "Finish", and IDOK closes the dialog instead of starting
    // another attempt.
    PressDlgButton(updateContext.hUpdateDlg, IDOK);
    EXPECT_EQ(updateContext.hUpdateDlg, nullptr);
}

// The names become part of the test names, so each szName must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Update, RejectedUpdate, testing::ValuesIn(kRejected),
                         [](const auto& info) { return std::string(info.param.szName); });

TEST_F(UpdateServer, CancelDuringDownloadDeletesTheTemporaryFile) {
    WriteSettings("slow");
    OpenLiveUpdateDialog(nullptr);
    ASSERT_NE(updateContext.hUpdateDlg, nullptr);
    PressDlgButton(updateContext.hUpdateDlg, IDOK);
    EXPECT_EQ(Text(IDOK), "Cancel");
    // Waits until some bytes have arrived, so that Cancel meets a running download. "read 16384
    // Byte" ends the wait; an empty text or "read 0 Byte" does not.
    ASSERT_TRUE(PumpUntil([] {
        std::string s = Text(IDC_UPDATE_PROGRESS);
        return !s.empty() && s.find("read 0 Byte") == std::string::npos;
    }));
    // This first press only asks the worker to stop. The dialog stays open until state 4 is
    // reported, and the second press below closes it.
    PressDlgButton(updateContext.hUpdateDlg, IDCANCEL);
    ASSERT_TRUE(PumpUntil([] { return updateContext.nUpdateState == 4; }));
    PumpMessages(50);
    EXPECT_EQ(Text(IDC_UPDATE_ERROR), "InternetReadFile aborted");
    EXPECT_EQ(Text(IDOK), "Finish");
    EXPECT_TRUE(UpdateFiles(appData).empty());
    PressDlgButton(updateContext.hUpdateDlg, IDCANCEL);
    EXPECT_EQ(updateContext.hUpdateDlg, nullptr);
}

// A download may not pass the limit, whether the server announces more or just sends more;
// its file goes at once.
TEST_F(UpdateServer, DownloadAboveTheLimitIsStoppedAndDeleted) {
    // With a limit of 16384 bytes even the release that other tests install is too large, which
    // tests the setting itself and not only the default.
    struct Case {
        const char* szFolder;
        const char* szLimit; // "MaxDownloadSize", empty: the default
    } cases[] = {{"huge", ""}, {"new", "16384"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szFolder);
        WriteSettings(c.szFolder);
        // The limit is added after WriteSettings, which sets up the ini file for each case.
        if (*c.szLimit) {
            ASSERT_TRUE(
                WritePrivateProfileString("Update", "MaxDownloadSize", c.szLimit, szIniFile));
        }
        // EXPECT instead of ASSERT, so that a failure still closes the dialog and lets the next
        // case run.
        EXPECT_EQ(RunUpdateDialog(), 4);
        EXPECT_EQ(Text(IDC_UPDATE_ERROR), FormatErrorText(EFBIG, "Writing Tempfile"));
        EXPECT_TRUE(UpdateFiles(appData).empty());
        EXPECT_TRUE(UpdateFiles(install).empty());
        PressDlgButton(updateContext.hUpdateDlg, IDCANCEL);
        EXPECT_EQ(updateContext.hUpdateDlg, nullptr);
    }
}

// The second instance checks the signature again, on the bytes it copies: a download
// changed after the first instance checked it never reaches the program file.
TEST_F(UpdateServer, DownloadReplacedBeforeTheCopyIsRefused) {
    WriteSettings("new");
    ASSERT_EQ(RunUpdateDialog(), 3) << Text(IDC_UPDATE_RESULT) << Text(IDC_UPDATE_ERROR);
    // The paths are read now because FinishUpdate resets these keys to "NoUpdate".
    fs::path temp = Setting("Temp");
    fs::path newExe = Setting("NewExe");
    // The signature is kept in a file of its own for the second check. Only the download is
    // replaced below, so the two no longer match.
    ASSERT_TRUE(fs::exists(UpdateSignatureFile(temp.c_str())));
    std::string sOld = Setting("OldExe");
    std::string sOldContent = ReadText(sOld);
    // Start-up of B, the downloaded program, after the download was swapped.
    WriteText(temp, ReadText(KS_V0263));
    std::string sSavedExe = szExePath;
    // Start-up takes the part of B when the running program's own path equals "NewExe". The
    // restart command left by the download is emptied too, so that the check below sees only what
    // FinishUpdate sets.
    std::snprintf(szExePath, sizeof szExePath, "%s", newExe.c_str());
    szRestartCommand[0] = 0;
    std::vector<MessageBoxCall> boxes;
    SetMessageBoxHook([&](const MessageBoxCall& call) {
        boxes.push_back(call);
        return IDOK;
    });
    // 1 lets the program carry on as usual. In the hand-over test only B, after copying
    // successfully, gets 0 and ends to make room for the installed program.
    EXPECT_EQ(FinishUpdate(), 1);
    SetMessageBoxHook({});
    std::snprintf(szExePath, sizeof szExePath, "%s", sSavedExe.c_str());
    ASSERT_EQ(boxes.size(), 2u);
    // The first box announces the update; the second reports the failed copy and names the
    // download, the target and the running program.
    EXPECT_EQ(boxes[1].text, Message(61857, temp.c_str(), sOld.c_str(), 0u, newExe.c_str()));
    EXPECT_EQ(ReadText(sOld), sOldContent);
    EXPECT_STREQ(szRestartCommand, "");
    for (const char* szKey : {"OldExe", "NewExe", "Temp"})
        EXPECT_EQ(Setting(szKey), "NoUpdate") << szKey;
    EXPECT_TRUE(UpdateFiles(appData).empty());
    fs::remove(install / "KESTREL.264");
    PressDlgButton(updateContext.hUpdateDlg, IDCANCEL);
}

// Keys naming files elsewhere, or of other names, delete nothing when the update is
// cleared at start-up.
TEST_F(UpdateServer, StartUpDeletesOnlyTheUpdatesOwnFiles) {
    fs::path victim = root / "precious.txt";
    // Each path breaks one condition: victim lies outside appData, otherName has the right folder
    // but not the "ksx" name, and nested has the right name but lies in a subfolder. Only own
    // meets them all.
    fs::path otherName = appData / "notes.tmp";
    fs::path nested = appData / "sub" / "ksxAb12Cd.tmp";
    fs::path own = appData / "ksxAb12Cd.exe";
    for (const fs::path& p : {victim, otherName, nested, own})
        WriteText(p, "keep");
    const struct {
        const char* szKey;
        fs::path path;
        bool bDeleted;
    } cases[] = {
        {"NewExe", victim, false}, {"Temp", otherName, false},
        {"Temp", nested, false},   {"Temp", appData / "sub" / ".." / ".." / "precious.txt", false},
        {"NewExe", own, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        WritePrivateProfileString("Update", c.szKey, c.path.c_str(), szIniFile);
        EXPECT_EQ(FinishUpdate(), 1);
        EXPECT_EQ(fs::exists(c.path), !c.bDeleted);
        // The key is cleared even if its file was spared, so a refused path is not tried again at
        // the next start.
        EXPECT_EQ(Setting(c.szKey), "NoUpdate");
    }
}

// The file is 2 x 16384 = 32768 bytes long. Its end falls on a block boundary, so no shorter last
// block announces it, and nothing may be lost or added there.
TEST_F(UpdateServer, DownloadOfExactlyTwoBlocks) {
    WriteSettings("exact");
    OpenLiveUpdateDialog(nullptr);
    ASSERT_NE(updateContext.hUpdateDlg, nullptr);
    char szTemp[UPDATE_PATH_LEN];
    std::string sUrl = BaseAddress("exact") + "/kestrel";
    std::string sCa = (suiteRoot / "ca.pem").string();
    // Calls the download directly on the test's own thread, without the worker. The dialog only
    // receives the texts, which is why messages are pumped before they are read, and the test has
    // to delete the file itself.
    ASSERT_EQ(DownloadFile(updateContext.hUpdateDlg, sUrl.c_str(), sCa.c_str(), szTemp,
                           sizeof szTemp, &updateContext),
              2 * 16384);
    EXPECT_EQ(ReadText(szTemp), ReadText(suiteRoot / "www" / "exact" / "kestrel"));
    PumpMessages(50);
    EXPECT_EQ(Text(IDC_UPDATE_PROGRESS), "     File opened, read 32768 Byte");
    EXPECT_EQ(Text(IDC_UPDATE_LOCAL_FILE), std::string("Lokal: ") + szTemp);
    EXPECT_EQ(Text(IDC_UPDATE_URL), "URL: " + sUrl);
    fs::remove(szTemp);
    PressDlgButton(updateContext.hUpdateDlg, IDCANCEL);
}

TEST_F(UpdateServer, ServerWithoutTrustedCertificateIsRefused) {
    // The system's authorities do not know the test CA.
    WriteText(ini, "[Update]\nBaseAddress=" + BaseAddress("new") +
                       "\nSignerKey=" + KeyLine(suiteRoot / "signer.pub") + "\n");
    ASSERT_EQ(RunUpdateDialog(), 4);
    // rfind with position 0 tests for a beginning: the first line is fixed, while what follows is
    // left open.
    EXPECT_EQ(Text(IDC_UPDATE_RESULT).rfind("InternetCheckConnection\n", 0), 0u)
        << Text(IDC_UPDATE_RESULT);
    EXPECT_TRUE(UpdateFiles(appData).empty());
    PressDlgButton(updateContext.hUpdateDlg, IDOK);
}

// The hand-over from the installed release to a newer signed one, in the old scheme of
// three-digit versions and in the project's own, from the version this build stamps in to
// its next patch release.
struct HandOverCase {
    const char* szName;
    // The release folder on the server, which must offer the program given as szNewPeer; szOldPeer
    // is installed before the start.
    const char* szFolder;
    const char* szOldPeer;
    const char* szNewPeer;
    const char* szOldVersion;
    const char* szNewVersion;
};

void PrintTo(const HandOverCase& c, std::ostream* pOut) {
    *pOut << c.szName;
}

class HandOver : public UpdateServer, public testing::WithParamInterface<HandOverCase> {};

const HandOverCase kHandOvers[] = {
    {"ThreeDigitRelease", "new", KS_PEER_OLD, KS_PEER_NEW, "0.264", "0.265"},
    {"PatchRelease", "patch", KS_PEER_CURRENT, KS_PEER_PATCH, KS_PROJECT_VERSION, KS_PATCH_VERSION},
};

TEST_P(HandOver, FromOldToNewInstance) {
    const HandOverCase& c = GetParam();
    WriteSettings(c.szFolder);
    fs::copy_file(c.szOldPeer, install / "kestrel", fs::copy_options::overwrite_existing);
    fs::path log = root / "peer.log";
    // The peers learn their log, ini file and data folder from the environment. It must be set
    // before A is started, because B and C get it passed down from there.
    setenv("KS_PEER_LOG", log.c_str(), 1);
    setenv("KS_PEER_INI", ini.c_str(), 1);
    setenv("KS_PEER_APPDATA", sAppData.c_str(), 1);
    std::string sExe = (install / "kestrel").string();
    std::vector<std::string> args = {sExe, "M", "two words"};
    std::vector<char*> argv;
    for (std::string& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pidA;
    ASSERT_EQ(posix_spawn(&pidA, sExe.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // Only A is a child of the test and can be waited for. B and C are started by their
    // predecessors, so their progress is followed through the log.
    ASSERT_EQ(waitpid(pidA, nullptr, 0), pidA);

    // A, B and C each end their log with "end".
    auto Lines = [&] {
        std::vector<std::string> lines;
        std::istringstream in(ReadText(log));
        for (std::string s; std::getline(in, s);)
            lines.push_back(s);
        return lines;
    };
    ASSERT_TRUE(PumpUntil([&] {
        // Each line begins with a process id, so an end line reads like "812 end". The length
        // check keeps the comparison from reaching before the start of a short line.
        int n = 0;
        for (const std::string& s : Lines())
            n += s.size() > 4 && s.compare(s.size() - 4, 4, " end") == 0;
        return n == 3;
    })) << ReadText(log);

    // Drop the process ids; the three instances must be three different processes.
    std::vector<std::string> events;
    std::vector<std::string> pids;
    for (const std::string& s : Lines()) {
        std::string sPid = s.substr(0, s.find(' '));
        // An id is added whenever it differs from the line before. Exactly three entries thus also
        // prove that the instances ran one after another: mixed lines such as A, B, A, C would
        // give four. Neighbours differ by construction, which leaves only the first and last to
        // compare.
        if (pids.empty() || pids.back() != sPid) pids.push_back(sPid);
        events.push_back(s.substr(s.find(' ') + 1));
    }
    ASSERT_EQ(pids.size(), 3u) << ReadText(log);
    EXPECT_NE(pids[0], pids[2]);
    // Four lines from A, three from B and four from C.
    ASSERT_EQ(events.size(), 11u) << ReadText(log);
    const std::string sOld = c.szOldVersion;
    const std::string sNew = c.szNewVersion;
    EXPECT_EQ(events[0], "start " + sOld + " " + sExe + " [M] [two words]");
    EXPECT_EQ(events[1], "finish 1");
    EXPECT_EQ(events[2], "update 1");
    EXPECT_EQ(events[3], "end");
    // B runs from the data folder under a generated name, so only the beginning and the end of its
    // line can be checked.
    EXPECT_EQ(events[4].rfind("start " + sNew + " " + appData.string() + "/ksx", 0), 0u)
        << events[4];
    EXPECT_TRUE(events[4].ends_with(".exe [M] [two words]")) << events[4];
    EXPECT_EQ(events[5], "finish 0");
    EXPECT_EQ(events[6], "end");
    // C has the same path as A but reports the new version, which shows that B replaced the file
    // before starting it.
    EXPECT_EQ(events[7], "start " + sNew + " " + sExe + " [M] [two words]");
    EXPECT_EQ(events[8], "box The update was successful.");
    EXPECT_EQ(events[9], "finish 1");
    EXPECT_EQ(events[10], "end");

    EXPECT_EQ(ReadText(install / "kestrel"), ReadText(c.szNewPeer));
    // The backup is named by the last three characters of the old version.
    EXPECT_EQ(ReadText(install / ("KESTREL." + sOld.substr(sOld.size() - 3))),
              ReadText(c.szOldPeer));
    EXPECT_TRUE(IsExecutable(install / "kestrel"));
    EXPECT_TRUE(UpdateFiles(appData).empty());
    for (const char* szKey : {"OldExe", "NewExe", "Temp"})
        EXPECT_EQ(Setting(szKey), "NoUpdate") << szKey;
    // The default of -1 tells a missing key from a cleared one: the key has to be there and hold
    // 0.
    EXPECT_EQ(GetPrivateProfileInt("Update", "PID", -1, szIniFile), 0u);
}

INSTANTIATE_TEST_SUITE_P(Update, HandOver, testing::ValuesIn(kHandOvers),
                         [](const auto& info) { return std::string(info.param.szName); });

// Versions compare as the numbers between their dots, in either scheme; the build's own
// version and its neighbours come from the version it stamps in.
TEST(UpdateVersion, ComparesTheNumbersBetweenTheDots) {
    unsigned nMajor = 0, nMinor = 0, nPatch = 0;
    // The cases below are built from these three numbers, so the build's version must have all
    // three parts.
    ASSERT_EQ(std::sscanf(KS_PROJECT_VERSION, "%u.%u.%u", &nMajor, &nMinor, &nPatch), 3);
    auto V = [](unsigned a, unsigned b, unsigned c) {
        return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
    };
    const std::string sBuild = KS_PROJECT_VERSION;
    struct Case {
        std::string sRemote, sLocal;
        // 0 accepts the update; otherwise it is the id of the message: 61774 if the offer is not
        // newer, 61773 if the main version differs or a version cannot be read.
        unsigned uExpected;
    };
    // Patch 10 against 9 would come out wrong as a text comparison. An additional part, as in the
    // build's version plus ".1", counts as newer.
    const Case cases[] = {
        {V(nMajor, nMinor, nPatch + 1), sBuild, 0},
        {V(nMajor, nMinor, 10), V(nMajor, nMinor, 9), 0},
        {V(nMajor, nMinor + 1, 0), V(nMajor, nMinor, 9), 0},
        {V(nMajor, nMinor, 9), V(nMajor, nMinor, 10), 61774},
        {sBuild, sBuild, 61774},
        {V(nMajor + 1, 0, 0), sBuild, 61773},
        {V(nMajor, nMinor, nPatch) + ".1", sBuild, 0},
        {"0.265", "0.264", 0},
        {"0.264", "0.264", 61774},
        {"0.263", "0.264", 61774},
        {"1.001", "0.264", 61773},
        {sBuild, "?????", 61773},
        {"0.1.x", "0.1.0", 61773},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckUpdateVersion(c.sRemote.c_str(), c.sLocal.c_str()), c.uExpected)
            << c.sRemote << " offered to " << c.sLocal;
}

TEST_F(UpdateServer, FailedCopyInPlaceTellsTheUserAndClearsTheKeys) {
    // B's copy over A's file fails: the folder of "OldExe" does not exist.
    fs::path temp = appData / "ksxAb12Cd.tmp";
    WriteText(temp, "new program");
    std::string sOld = (root / "gone" / "kestrel").string();
    WritePrivateProfileString("Update", "OldExe", sOld.c_str(), szIniFile);
    // Naming the running program as "NewExe" makes this process act as B without changing
    // szExePath.
    WritePrivateProfileString("Update", "NewExe", szExePath, szIniFile);
    WritePrivateProfileString("Update", "Temp", temp.c_str(), szIniFile);
    std::vector<MessageBoxCall> boxes;
    SetMessageBoxHook([&](const MessageBoxCall& call) {
        boxes.push_back(call);
        return IDOK;
    });
    EXPECT_EQ(FinishUpdate(), 1);
    SetMessageBoxHook({});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text.rfind("Kestrel:  live update\n", 0), 0u) << boxes[0].text;
    EXPECT_EQ(boxes[1].text, Message(61857, temp.c_str(), sOld.c_str(), 0u, szExePath));
    EXPECT_EQ(boxes[1].caption, "KESTREL - live update");
    EXPECT_STREQ(szRestartCommand, "");
    EXPECT_FALSE(fs::exists(sOld));
    // The download goes even though the copy failed, so a later start finds neither file nor keys
    // to try again with.
    EXPECT_FALSE(fs::exists(temp));
    for (const char* szKey : {"OldExe", "NewExe", "Temp"})
        EXPECT_EQ(Setting(szKey), "NoUpdate") << szKey;
}

TEST_F(UpdateServer, PreviousInstanceThatDoesNotEndIsReportedAndForgotten) {
    char szSleep[] = "sleep";
    char szTime[] = "30";
    char* argv[] = {szSleep, szTime, nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
    // "PID" names the instance that the next one waits for. The sleeper's 30 seconds must outlast
    // that wait, or no message would appear.
    WriteProfileInt("Update", "PID", pid, szIniFile);
    std::vector<MessageBoxCall> boxes;
    SetMessageBoxHook([&](const MessageBoxCall& call) {
        boxes.push_back(call);
        return IDOK;
    });
    WaitForPreviousInstance();
    SetMessageBoxHook({});
    kill(pid, SIGTERM);
    // Reaped here, the process is really gone, which the second half of the test relies on when it
    // writes the same id again.
    waitpid(pid, nullptr, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Message(61860, static_cast<unsigned>(pid)));
    EXPECT_EQ(boxes[0].caption, "Kestrel - live update");
    EXPECT_EQ(GetPrivateProfileInt("Update", "PID", -1, szIniFile), 0u);
    // A process that has ended and is gone is no reason for a message.
    WriteProfileInt("Update", "PID", pid, szIniFile);
    SetMessageBoxHook([&](const MessageBoxCall& call) {
        boxes.push_back(call);
        return IDOK;
    });
    WaitForPreviousInstance();
    SetMessageBoxHook({});
    // Still the one box from the first half; the second wait added none.
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(UpdateServer, FrameClosingDuringDownloadStopsTheWorker) {
    WriteSettings("slow");
    OpenLiveUpdateDialog(nullptr);
    ASSERT_NE(updateContext.hUpdateDlg, nullptr);
    PressDlgButton(updateContext.hUpdateDlg, IDOK);
    // Any progress text will do here: it shows that the worker is busy with the download when the
    // dialog is closed.
    ASSERT_TRUE(PumpUntil([] { return !Text(IDC_UPDATE_PROGRESS).empty(); }));
    // Unlike Cancel, this needs no pumping and no second press: on return the worker has ended,
    // its thread id is 0, its file is gone and the state is back at 1.
    CloseLiveUpdateDialog();
    EXPECT_EQ(updateContext.hUpdateDlg, nullptr);
    EXPECT_EQ(updateContext.nUpdateState, 1);
    EXPECT_EQ(updateContext.dwUpdateThreadId.load(), 0u);
    EXPECT_TRUE(UpdateFiles(appData).empty());
    EXPECT_STREQ(szRestartCommand, "");
    // Messages the worker posted before it ended may still be queued; they are dispatched here,
    // with the dialog already gone.
    PumpMessages(50);
}
