// A local update server for the live-update tests: a test CA and a server certificate for
// 127.0.0.1, signer keys, and python3's http.server wrapped in TLS serving one folder per
// case (each with "kestrel" and usually "kestrel.sig"). Each test gets its own install
// folder, configuration folder and settings file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

// Runs a program (searched on PATH) and waits for it; its exit code, or -1.
int RunTool(const std::vector<std::string>& args);
std::string ReadText(const fs::path& path);
void WriteText(const fs::path& path, const std::string& sText);

class UpdateServer : public testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Serves szProgram as <folder>/kestrel, signed with the signer's key (or the other
    // signer's, or not at all).
    enum class Sign { Signer, OtherSigner, Unrelated, None };
    static void Publish(const std::string& sFolder, const fs::path& program, Sign sign);
    static std::string BaseAddress(const std::string& sFolder);
    // The one line of base64 of a PEM public key file.
    static std::string KeyLine(const fs::path& pem);
    // The settings file of this test with base address, CA and signer key.
    void WriteSettings(const std::string& sFolder, bool bWithKey = true);
    std::string Setting(const char* szKey);
    // The files whose names start with "ksx" in a folder.
    static std::vector<std::string> UpdateFiles(const fs::path& dir);

    static fs::path suiteRoot;
    static int nPort;
    static int nServerPid;
    fs::path root, install, appData, ini;
    std::string sAppData;
};
