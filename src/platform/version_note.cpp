// The version note linked into every program file of the build.
#include <cstdint>

#ifndef KS_VERSION
#error KS_VERSION must be defined by the build
#endif

namespace {

struct VersionNote {
    std::uint32_t nNameSize;
    std::uint32_t nDescSize;
    std::uint32_t nType;
    char szName[8];
    char szDesc[32];
};

[[gnu::section(".note.kestrel.version"), gnu::used,
  gnu::aligned(4)]] const VersionNote kVersionNote = {8, 32, 1, "Kestrel", KS_VERSION};

} // namespace
