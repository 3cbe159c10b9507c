// Settings-file text in, every read form and one write out. Besides the sanitizers it
// checks that no read writes past its buffer or leaves it unterminated, and that a plain
// value written reads back as written.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "app/settings.h"

namespace {

bool IsPlain(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!std::isalnum(c)) return false;
    return true;
}

void CheckRead(const std::string& sText, const char* szSection, const char* szKey, DWORD cbBuf) {
    // Exactly cbBuf bytes, so that AddressSanitizer sees any write beyond.
    std::vector<char> buf(cbBuf);
    DWORD n = ProfileGetString(sText, szSection, szKey, "default ", buf.data(), cbBuf);
    if (n >= cbBuf || buf[n] != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cbData) {
    FuzzedDataProvider input(pData, cbData);
    std::string sSection = input.ConsumeRandomLengthString(32);
    std::string sKey = input.ConsumeRandomLengthString(32);
    std::string sValue = input.ConsumeRandomLengthString(64);
    DWORD cbBuf = input.ConsumeIntegralInRange<DWORD>(1, 256);
    UINT cbStruct = input.ConsumeIntegralInRange<UINT>(0, 64);
    std::string sText = input.ConsumeRemainingBytesAsString();

    CheckRead(sText, sSection.c_str(), sKey.c_str(), cbBuf);
    CheckRead(sText, sSection.c_str(), nullptr, cbBuf);
    CheckRead(sText, nullptr, nullptr, cbBuf);
    std::vector<unsigned char> data(cbStruct);
    ProfileGetStruct(sText, sSection.c_str(), sKey.c_str(), data.data(), cbStruct);
    ProfileValueToInt(sValue);

    std::string sEdited = sText;
    ProfileSetString(&sEdited, sSection.c_str(), sKey.c_str(), sValue.c_str());
    if (IsPlain(sSection) && IsPlain(sKey) && IsPlain(sValue)) {
        char szBack[80];
        ProfileGetString(sEdited, sSection.c_str(), sKey.c_str(), "", szBack, sizeof szBack);
        if (sValue != szBack) std::abort();
    }
    ProfileSetString(&sEdited, sSection.c_str(), sKey.c_str(), nullptr);
    ProfileSetString(&sEdited, sSection.c_str(), nullptr, nullptr);
    return 0;
}
