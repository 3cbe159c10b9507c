/*
 * Sets up what the live-update tests share, then gives each test a folder of its own to change.
 * The suite step makes certificates and keys first, signs the served programs with them next, and
 * starts the server last, because the server loads its certificate at once. It learns the port
 * from a file the server writes. Suite folder, port and server process id are static and shared by
 * the tests, while the per-test step points the program's global paths at fresh folders.
 */
#include "update_fixture.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/app.h"
#include "app/settings.h"
#include "platform/process.h"
#include "update/live_update.h"

extern char** environ;

fs::path UpdateServer::suiteRoot;
int UpdateServer::nPort = 0;
int UpdateServer::nServerPid = 0;

namespace {

// Files under /slow/ trickle out in 16 KiB pieces, long enough to cancel during them;
// under /huge/ they do the same announcing more than any download may have.
constexpr char kServerScript[] = R"(import functools, http.server, os, ssl, sys, time
port_file, root, cert, key = sys.argv[1:5]
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        if not self.path.startswith(('/slow/', '/huge/')):
            return super().do_GET()
        self.send_response(200)
        self.send_header('Content-Length', str(100 << 20 if self.path.startswith('/slow/') else 1 << 30))
        self.end_headers()
        try:
            while True:
                self.wfile.write(b'x' * 16384)
                self.wfile.flush()
                time.sleep(0.05)
        except OSError:
            pass
httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Handler, directory=root))
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
httpd.socket = ctx.wrap_socket(httpd.socket, server_side=True)
with open(port_file + '.part', 'w') as f:
    f.write(str(httpd.server_address[1]))
os.rename(port_file + '.part', port_file)
httpd.serve_forever()
)";

// Starts a program without waiting for it and gives its process id, or -1 when it could not be
// started. The caller has to reap the child with waitpid. posix_spawnp wants writable strings,
// hence the copy, and the pointers are taken once the copy is complete, since a growing vector
// would move its strings.
int Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& s : copy)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

} // namespace

// A program missing from PATH may come back as -1 or as exit code 127, depending on where the
// system notices it. Both differ from 0, the value the fixture tests for.
int RunTool(const std::vector<std::string>& args) {
    int pid = Spawn(args);
    if (pid < 0) return -1;
    int nStatus = 0;
    if (waitpid(pid, &nStatus, 0) != pid) return -1;
    // A child ended by a signal has no exit code, so it counts as -1 too.
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

// A file that cannot be opened reads as an empty string, with no error; the port check in
// SetUpTestSuite builds on that.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Missing parent folders are made first, and earlier contents of the file are replaced.
void WriteText(const fs::path& path, const std::string& sText) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << sText;
}

void UpdateServer::SetUpTestSuite() {
    // mkdtemp replaces the six X's in place, so it needs a writable string, which afterwards holds
    // the real folder name.
    std::string sTemplate = (fs::temp_directory_path() / "ks-update-XXXXXX").string();
    ASSERT_NE(mkdtemp(sTemplate.data()), nullptr);
    suiteRoot = sTemplate;
    fs::path d = suiteRoot;
    // args[1] is the openssl subcommand, so a failure message tells which step broke.
    auto ok = [](const std::vector<std::string>& args) { ASSERT_EQ(RunTool(args), 0) << args[1]; };
    // A self-signed CA whose extensions allow it to sign the server certificate below. With -nodes
    // the key is stored unencrypted; otherwise openssl would ask for a passphrase and the tests
    // would hang.
    ok({"openssl",
        "req",
        "-x509",
        "-newkey",
        "ec",
        "-pkeyopt",
        "ec_paramgen_curve:prime256v1",
        "-nodes",
        "-keyout",
        d / "ca.key",
        "-out",
        d / "ca.pem",
        "-days",
        "2",
        "-subj",
        "/CN=Kestrel Test CA",
        "-addext",
        "basicConstraints=critical,CA:TRUE",
        "-addext",
        "keyUsage=critical,keyCertSign,cRLSign"});
    ok({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", d / "server.key", "-out", d / "server.csr", "-subj", "/CN=127.0.0.1"});
    // The client connects by address, and an address is matched against the IP entries of
    // subjectAltName, so the CN alone would not do.
    WriteText(d / "server.ext", "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    ok({"openssl", "x509", "-req", "-in", d / "server.csr", "-CA", d / "ca.pem", "-CAkey",
        d / "ca.key", "-CAcreateserial", "-out", d / "server.pem", "-days", "2", "-extfile",
        d / "server.ext"});
    // Settings name the public half of "signer". "other" makes signatures that are valid in
    // themselves but do not fit that key.
    for (const char* szName : {"signer", "other"}) {
        ok({"openssl", "genpkey", "-algorithm", "ed25519", "-out",
            d / (std::string(szName) + ".key")});
        ok({"openssl", "pkey", "-in", d / (std::string(szName) + ".key"), "-pubout", "-out",
            d / (std::string(szName) + ".pub")});
    }

    // Signing reads the key files, so these calls have to follow the loop above.
    Publish("new", KS_PEER_NEW, Sign::Signer);
    Publish("patch", KS_PEER_PATCH, Sign::Signer);
    Publish("badsig", KS_PEER_NEW, Sign::Unrelated);
    Publish("nosig", KS_PEER_NEW, Sign::None);
    Publish("other", KS_PEER_NEW, Sign::OtherSigner);
    Publish("older", KS_V0263, Sign::Signer);
    Publish("same", KS_V0264, Sign::Signer);
    Publish("major", KS_V1001, Sign::Signer);
    // Exactly two blocks of 16 KiB, 32768 bytes, with no partial block at the end.
    std::string sExact(2 * 16384, '\0');
    // i * 7 alone repeats after 256 bytes, which would make both blocks equal. The i / 251 term
    // shifts the pattern: byte 0 is 0, byte 16384 is 65, so a swapped or repeated block shows.
    for (std::size_t i = 0; i < sExact.size(); ++i)
        sExact[i] = static_cast<char>(i * 7 + i / 251);
    WriteText(d / "www" / "exact" / "kestrel", sExact);

    // A /slow/ file announces 100 MiB, that is 6400 pieces with 50 ms between them, so it lasts
    // over five minutes unless the client hangs up.
    WriteText(d / "server.py", kServerScript);
    nServerPid = Spawn(
        {"python3", d / "server.py", d / "port", d / "www", d / "server.pem", d / "server.key"});
    ASSERT_GT(nServerPid, 0);
    // The server binds to port 0, so the system picks a free one. It writes the number under
    // another name and renames the file, so once "port" exists it is complete. The wait ends after
    // 600 steps of 50 ms, about 30 seconds; a missing file then reads as port 0 and fails the
    // check.
    for (int i = 0; i < 600 && !fs::exists(d / "port"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    nPort = std::atoi(ReadText(d / "port").c_str());
    ASSERT_GT(nPort, 0) << "the test server did not start";
}

void UpdateServer::TearDownTestSuite() {
    // The test matters: kill with 0 or -1, the values of a server not started, would signal a
    // whole group of processes.
    if (nServerPid > 0) {
        kill(nServerPid, SIGTERM);
        // Reaps the server and makes sure it has ended before its folder goes.
        waitpid(nServerPid, nullptr, 0);
        nServerPid = 0;
    }
    // With an error code remove_all reports failure there instead of throwing out of the clean-up.
    std::error_code ec;
    fs::remove_all(suiteRoot, ec);
}

void UpdateServer::Publish(const std::string& sFolder, const fs::path& program, Sign sign) {
    fs::path dir = suiteRoot / "www" / sFolder;
    fs::create_directories(dir);
    fs::copy_file(program, dir / "kestrel", fs::copy_options::overwrite_existing);
    // The folder then has a program but no kestrel.sig.
    if (sign == Sign::None) return;
    // An unrelated signature is a valid one, made over a different file.
    fs::path signedFile = sign == Sign::Unrelated ? fs::path(KS_V0263) : dir / "kestrel";
    // Unrelated also uses the signer's key, so only the signed contents are wrong there, not the
    // key. Ed25519 signs the message itself rather than a digest, which -rawin asks for.
    fs::path key = suiteRoot / (sign == Sign::OtherSigner ? "other.key" : "signer.key");
    ASSERT_EQ(RunTool({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", signedFile,
                       "-out", dir / "kestrel.sig"}),
              0);
}

std::string UpdateServer::BaseAddress(const std::string& sFolder) {
    return "https://127.0.0.1:" + std::to_string(nPort) + "/" + sFolder;
}

// Takes the text between the first and second line break, just after the BEGIN line. An Ed25519
// public key is 44 bytes, 60 characters of base64, and so fits on that one line.
std::string UpdateServer::KeyLine(const fs::path& pem) {
    std::string s = ReadText(pem);
    std::size_t nStart = s.find('\n') + 1;
    return s.substr(nStart, s.find('\n', nStart) - nStart);
}

void UpdateServer::SetUp() {
    std::string sTemplate = (fs::temp_directory_path() / "ks-update-case-XXXXXX").string();
    ASSERT_NE(mkdtemp(sTemplate.data()), nullptr);
    root = sTemplate;
    install = root / "install";
    appData = root / "config";
    ini = appData / "kestrel.ini";
    fs::create_directories(install);
    fs::create_directories(appData);
    fs::copy_file(KS_PEER_OLD, install / "kestrel");
    // szAppDataDir will point into this string, so it is a member that lives as long as the test
    // and must not be changed meanwhile.
    sAppData = appData.string() + "/";

    std::snprintf(szExePath, sizeof szExePath, "%s", (install / "kestrel").c_str());
    std::snprintf(szExeDir, sizeof szExeDir, "%s/", install.c_str());
    std::strcpy(szAppTitle, "KESTREL");
    std::strcpy(szVersion, "0.264");
    std::snprintf(szIniFile, sizeof szIniFile, "%s", ini.c_str());
    szAppDataDir = sAppData.data();
    bExeDirWritable = true;
    // These are globals of the process, so a restart command left by an earlier test has to be
    // cleared.
    szRestartCommand[0] = 0;
    SetRestartArguments(0, nullptr);
}

void UpdateServer::TearDown() {
    // The pointer must go before the fixture and its sAppData are destroyed.
    szAppDataDir = nullptr;
    szRestartCommand[0] = 0;
    std::error_code ec;
    fs::remove_all(root, ec);
}

// Replaces the whole settings file, so entries a test wrote earlier are lost. Without the key the
// SignerKey line is left out, not written empty.
void UpdateServer::WriteSettings(const std::string& sFolder, bool bWithKey) {
    std::string s = "[Update]\nBaseAddress=" + BaseAddress(sFolder) +
                    "\nCaFile=" + (suiteRoot / "ca.pem").string() + "\n";
    if (bWithKey) s += "SignerKey=" + KeyLine(suiteRoot / "signer.pub") + "\n";
    WriteText(ini, s);
}

// "NoUpdate" is passed as the default text, which tells a missing entry from an empty one.
std::string UpdateServer::Setting(const char* szKey) {
    char sz[MAX_PATH_LEN];
    GetPrivateProfileString("Update", szKey, "NoUpdate", sz, sizeof sz, szIniFile);
    return sz;
}

std::vector<std::string> UpdateServer::UpdateFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        std::string s = e.path().filename().string();
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (s.rfind("ksx", 0) == 0) names.push_back(s);
    }
    return names;
}
