// ExpandEnvVars on any text, with variables that are short, empty and longer than the
// input so that the buffer has to grow. Text without "%" must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/cmdline.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("A", "x", 1);
    setenv("EMPTY", "", 1);
    setenv("LONG", std::string(4096, 'L').c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cbData) {
    std::string sText(reinterpret_cast<const char*>(pData), cbData);
    sText.resize(std::strlen(sText.c_str()));
    std::unique_ptr<char[]> szOut(ExpandEnvVars(sText.c_str()));
    if (!szOut) std::abort();
    if (sText.find('%') == std::string::npos && sText != szOut.get()) std::abort();
    return 0;
}
