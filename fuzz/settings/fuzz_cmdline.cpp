// Command-line arguments in: the input is split at NUL bytes; the first piece becomes the
// file "d" (a dial-parameter file the arguments may name), the rest are the arguments.
// Everything happens in a private temporary folder that is emptied after each run; "/" and
// "%" are taken out of the arguments so that no file outside it is touched (ExpandEnvVars
// has its own target).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/cmdline.h"
#include "platform/msgbox.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MAX_ARGS = 8;

// Plain storage, so that the folder's name outlives the static objects at exit.
char g_szWorkFolder[4096];

const fs::path& WorkFolder() {
    static const fs::path folder = [] {
        std::string sTemplate = (fs::temp_directory_path() / "ks-fuzz-cmdline-XXXXXX").string();
        if (sTemplate.size() >= sizeof g_szWorkFolder || !mkdtemp(sTemplate.data())) std::abort();
        std::strcpy(g_szWorkFolder, sTemplate.c_str());
        std::error_code ec;
        fs::current_path(sTemplate, ec);
        if (ec) std::abort();
        SetMessageBoxHook([](const MessageBoxCall&) { return IDOK; });
        std::atexit([] {
            std::error_code ecExit;
            fs::current_path(fs::temp_directory_path(), ecExit);
            fs::remove_all(g_szWorkFolder, ecExit);
        });
        return fs::path(sTemplate);
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cbData) {
    const fs::path& folder = WorkFolder();
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < cbData; ++i) {
        char c = static_cast<char>(pData[i]);
        if (c == 0) {
            if (pieces.size() > MAX_ARGS) break;
            pieces.emplace_back();
        } else if (pieces.size() == 1 || (c != '/' && c != '%')) {
            pieces.back() += c;
        }
    }
    std::ofstream(folder / "d", std::ios::binary) << pieces[0];

    std::string sProgram = "kestrel";
    std::vector<char*> argv{sProgram.data()};
    for (std::size_t i = 1; i < pieces.size(); ++i)
        argv.push_back(pieces[i].data());
    argv.push_back(nullptr);

    SetDefaultOptionFlags();
    bIniFromCommandLine = false;
    bDialMode = false;
    ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data());

    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        fs::remove_all(entry.path(), ec);
    return 0;
}
