/*
 * Reads the version text out of a program file without loading it. It checks the ELF header, reads
 * the section table and walks the entries of each note section until name and type match, then
 * copies the description into the caller's buffer. Sizes taken from the file are bounded before
 * memory is reserved for them.
 */
#include "platform/version.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr char kNoteName[] = "Kestrel";
constexpr std::uint32_t NOTE_TYPE_VERSION = 1;

template <typename T>
bool ReadAt(std::ifstream& f, std::uint64_t nOffset, T* p, std::size_t n = 1) {
    f.seekg(static_cast<std::streamoff>(nOffset));
    f.read(reinterpret_cast<char*>(p), static_cast<std::streamsize>(sizeof(T) * n));
    return static_cast<std::size_t>(f.gcount()) == sizeof(T) * n;
}

} // namespace

bool ReadProductVersion(const char* szPath, char* szBuf, std::size_t cbBuf) {
    if (cbBuf == 0) return false;
    std::ifstream f(szPath, std::ios::binary);
    Elf64_Ehdr eh;
    if (!f || !ReadAt(f, 0, &eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr) ||
        eh.e_shnum == 0 || eh.e_shnum > 4096)
        return false;
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    if (!ReadAt(f, eh.e_shoff, sections.data(), sections.size())) return false;
    for (const Elf64_Shdr& sh : sections) {
        if (sh.sh_type != SHT_NOTE || sh.sh_size > 65536) continue;
        std::vector<unsigned char> data(sh.sh_size);
        if (!ReadAt(f, sh.sh_offset, data.data(), data.size())) continue;
        std::size_t nPos = 0;
        while (nPos + sizeof(Elf64_Nhdr) <= data.size()) {
            Elf64_Nhdr nh;
            std::memcpy(&nh, &data[nPos], sizeof nh);
            std::size_t nName = nPos + sizeof nh;
            // Name and description are each padded to four bytes. For an entry at 0 with a name of
            // 8 and a description of 32 bytes, nName is 12, nDesc 20 and nNext 52.
            std::size_t nDesc = nName + ((nh.n_namesz + 3) & ~3u);
            std::size_t nNext = nDesc + ((nh.n_descsz + 3) & ~3u);
            if (nNext > data.size()) break;
            if (nh.n_type == NOTE_TYPE_VERSION && nh.n_namesz == sizeof kNoteName &&
                std::memcmp(&data[nName], kNoteName, sizeof kNoteName) == 0) {
                std::size_t n = strnlen(reinterpret_cast<const char*>(&data[nDesc]), nh.n_descsz);
                // One byte stays free for the terminator, so longer text is cut.
                n = std::min(n, cbBuf - 1);
                std::memcpy(szBuf, &data[nDesc], n);
                szBuf[n] = 0;
                return true;
            }
            nPos = nNext;
        }
    }
    return false;
}
