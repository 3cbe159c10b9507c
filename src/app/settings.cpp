// The settings file. The text is taken as lines, each kept with its own line end, so that a
// write changes exactly one line (or adds or removes lines) and leaves every other byte of
// the file as it was. The lines are read with the Windows profile rules:
//   - a line is trimmed of blanks (and Ctrl-Z) at both ends before it is looked at;
//   - "[name]" starts a section (up to the last "]"); text before the first section belongs
//     to none; ";" starts a comment;
//   - "key=value" is a key, the name and the value trimmed; a line without "=" is a key
//     without a value (it reads as absent and is not listed);
//   - names compare without regard to case, and the first section and the first key of a
//     name win; later duplicates are never read.
// Line ends may be CRLF, LF or a lone CR; lines added by a write take the file's first line
// end (LF in a new file).
#include "app/settings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/files.h"
#include "platform/system.h"

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

enum class LineKind { Blank, Comment, Section, Key, KeyWithoutValue };

struct ProfileLine {
    std::string_view sText; // without the line end
    std::string_view sEol;  // "\r\n", "\n", "\r", or empty on an unterminated last line
    LineKind kind;
    std::string_view sName;  // section or key name
    std::string_view sValue; // keys only
};

// A section's header line and the line after its last one.
struct SectionRange {
    std::size_t nHeader;
    std::size_t nEnd;
};

struct ProfileDoc {
    std::string_view sBom;
    std::vector<ProfileLine> lines;
    // For a document read many times: each section's first range by its lower-case name.
    std::unordered_map<std::string, SectionRange> index;
    bool bIndexed = false;
};

bool IsProfileBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsProfileBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsProfileBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

void ClassifyLine(ProfileLine* pLine) {
    std::string_view s = Trim(pLine->sText);
    pLine->kind = LineKind::Blank;
    if (s.empty()) return;
    if (s.front() == ';') {
        pLine->kind = LineKind::Comment;
        return;
    }
    if (s.front() == '[') {
        std::size_t nClose = s.rfind(']');
        if (nClose != std::string_view::npos) {
            pLine->kind = LineKind::Section;
            pLine->sName = s.substr(1, nClose - 1);
            return;
        }
    }
    std::size_t nEquals = s.find('=');
    if (nEquals == std::string_view::npos) {
        pLine->kind = LineKind::KeyWithoutValue;
        pLine->sName = s;
        return;
    }
    pLine->kind = LineKind::Key;
    pLine->sName = Trim(s.substr(0, nEquals));
    pLine->sValue = Trim(s.substr(nEquals + 1));
}

ProfileDoc ParseProfile(std::string_view sText) {
    ProfileDoc doc;
    if (sText.substr(0, UTF8_BOM.size()) == UTF8_BOM) {
        doc.sBom = sText.substr(0, UTF8_BOM.size());
        sText.remove_prefix(UTF8_BOM.size());
    }
    while (!sText.empty()) {
        std::size_t n = sText.find_first_of("\r\n");
        ProfileLine line{};
        if (n == std::string_view::npos) {
            line.sText = sText;
            sText = {};
        } else {
            std::size_t nEol =
                sText[n] == '\r' && n + 1 < sText.size() && sText[n + 1] == '\n' ? 2 : 1;
            line.sText = sText.substr(0, n);
            line.sEol = sText.substr(n, nEol);
            sText.remove_prefix(n + nEol);
        }
        ClassifyLine(&line);
        doc.lines.push_back(line);
    }
    return doc;
}

std::string LowerName(std::string_view s) {
    std::string sLower(s);
    for (char& c : sLower)
        c = LowerAscii(c);
    return sLower;
}

void IndexSections(ProfileDoc* pDoc) {
    for (std::size_t i = 0; i < pDoc->lines.size(); ++i) {
        const ProfileLine& line = pDoc->lines[i];
        if (line.kind != LineKind::Section) continue;
        std::size_t nEnd = i + 1;
        while (nEnd < pDoc->lines.size() && pDoc->lines[nEnd].kind != LineKind::Section)
            ++nEnd;
        pDoc->index.emplace(LowerName(line.sName), SectionRange{i, nEnd});
    }
    pDoc->bIndexed = true;
}

bool FindSection(const ProfileDoc& doc, std::string_view sSection, SectionRange* pRange) {
    sSection = Trim(sSection);
    if (doc.bIndexed) {
        auto it = doc.index.find(LowerName(sSection));
        if (it == doc.index.end()) return false;
        *pRange = it->second;
        return true;
    }
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const ProfileLine& line = doc.lines[i];
        if (line.kind != LineKind::Section || !EqualNoCase(line.sName, sSection)) continue;
        std::size_t nEnd = i + 1;
        while (nEnd < doc.lines.size() && doc.lines[nEnd].kind != LineKind::Section)
            ++nEnd;
        *pRange = {i, nEnd};
        return true;
    }
    return false;
}

// The first line of the key inside the section, or SIZE_MAX.
std::size_t FindKey(const ProfileDoc& doc, const SectionRange& range, std::string_view sKey) {
    sKey = Trim(sKey);
    for (std::size_t i = range.nHeader + 1; i < range.nEnd; ++i) {
        const ProfileLine& line = doc.lines[i];
        if ((line.kind == LineKind::Key || line.kind == LineKind::KeyWithoutValue) &&
            EqualNoCase(line.sName, sKey))
            return i;
    }
    return SIZE_MAX;
}

// The value of a key as the string reader returns it, or false when the key is absent.
bool FindValue(const ProfileDoc& doc, const char* szSection, const char* szKey,
               std::string_view* pValue) {
    SectionRange range;
    if (!FindSection(doc, szSection, &range)) return false;
    std::size_t nKey = FindKey(doc, range, szKey);
    if (nKey == SIZE_MAX || doc.lines[nKey].kind != LineKind::Key) return false;
    *pValue = doc.lines[nKey].sValue;
    return true;
}

std::string_view StripQuotes(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

DWORD CopyTruncated(std::string_view s, char* szBuf, DWORD cbBuf) {
    std::size_t n = std::min<std::size_t>(s.size(), cbBuf - 1);
    std::memcpy(szBuf, s.data(), n);
    szBuf[n] = 0;
    return static_cast<DWORD>(n);
}

DWORD CopyDefault(const char* szDefault, char* szBuf, DWORD cbBuf) {
    std::string_view s = szDefault ? szDefault : "";
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return CopyTruncated(s, szBuf, cbBuf);
}

// Names one after the other, each with its terminator, and a final terminator. When they do
// not fit with room to spare, the last one is cut and ends in two terminators, and the
// result is cbBuf - 2: so Windows answers even when the list would just fit.
DWORD CopyNameList(const std::vector<std::string_view>& names, char* szBuf, DWORD cbBuf) {
    std::size_t nTotal = 1;
    for (std::string_view s : names)
        nTotal += s.size() + 1;
    if (nTotal <= static_cast<std::size_t>(cbBuf) - 1) {
        char* p = szBuf;
        for (std::string_view s : names) {
            std::memcpy(p, s.data(), s.size());
            p += s.size();
            *p++ = 0;
        }
        *p = 0;
        return static_cast<DWORD>(nTotal - 1);
    }
    if (cbBuf < 2) {
        szBuf[0] = 0;
        return 0;
    }
    std::size_t nRoom = cbBuf - 2;
    std::size_t nPos = 0;
    for (std::string_view s : names) {
        if (nPos >= nRoom) break;
        std::size_t n = std::min(s.size(), nRoom - nPos);
        std::memcpy(szBuf + nPos, s.data(), n);
        nPos += n;
        if (nPos < nRoom) szBuf[nPos++] = 0;
    }
    szBuf[cbBuf - 2] = 0;
    szBuf[cbBuf - 1] = 0;
    return cbBuf - 2;
}

std::string ResolveProfilePath(const char* szFile) {
    if (std::strchr(szFile, '/')) return szFile;
    int nLength = 0;
    std::unique_ptr<char[]> szWindows(WindowsFolder(&nLength));
    return std::string(szWindows.get()) + szFile;
}

// A file's text with its lines, parsed once for every read until the file changes.
struct ParsedProfile {
    std::string sText;
    ProfileDoc doc; // views into sText
};

struct CachedProfile {
    FileIdentity identity;
    std::shared_ptr<const ParsedProfile> pParsed;
};

// Reads come from the program's threads and writes from the update worker too.
std::mutex cacheMutex;
std::map<std::string, CachedProfile> profileCache;
std::mutex writeMutex;
constexpr std::size_t CACHED_FILES = 8;
constexpr std::int64_t FRESH_FILE_NS = 2'000'000'000;

// The parsed file, or null with errno set when it cannot be read (ENOENT when missing,
// EINVAL when it is no regular file, EFBIG when it is too large). Never throws.
std::shared_ptr<const ParsedProfile> LoadProfile(const char* szFile) noexcept {
    if (!szFile || !*szFile) {
        errno = ENOENT;
        return nullptr;
    }
    try {
        std::string sPath = ResolveProfilePath(szFile);
        FileIdentity identity;
        if (!QueryFileIdentity(sPath.c_str(), &identity)) return nullptr;
        {
            std::lock_guard<std::mutex> lock(cacheMutex);
            auto it = profileCache.find(sPath);
            if (it != profileCache.end() && it->second.identity == identity)
                return it->second.pParsed;
        }
        auto pParsed = std::make_shared<ParsedProfile>();
        if (!ReadRegularFile(sPath.c_str(), SETTINGS_FILE_LIMIT, &pParsed->sText, &identity))
            return nullptr;
        pParsed->doc = ParseProfile(pParsed->sText);
        IndexSections(&pParsed->doc);
        // A file changed within the time stamps' granularity of the read could change again
        // with the same stamp and size; such a fresh version is not kept. The change time
        // is the one no program can set back.
        auto nNowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
        if (nNowNs - identity.nChangedNs < FRESH_FILE_NS) return pParsed;
        std::lock_guard<std::mutex> lock(cacheMutex);
        if (profileCache.size() >= CACHED_FILES && !profileCache.count(sPath)) profileCache.clear();
        profileCache[sPath] = {identity, pParsed};
        return pParsed;
    } catch (...) {
        errno = ENOMEM;
        return nullptr;
    }
}

// A section, key or value that would not read back as written (a line break would even
// make a value from outside into keys of its own).
bool IsWritable(const char* szSection, const char* szKey, const char* szValue) {
    if (!szSection || std::strpbrk(szSection, "\r\n")) return false;
    if (szKey && std::strpbrk(szKey, "\r\n=")) return false;
    if (szValue && std::strpbrk(szValue, "\r\n")) return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The seed copy is held to the size the reader takes.
bool CopySettings(const char* szFrom, const char* szTo) {
    std::string sText;
    FileIdentity identity;
    return ReadRegularFile(szFrom, SETTINGS_FILE_LIMIT, &sText, &identity) &&
           ReplaceFile(szTo, sText.data(), sText.size());
}

char* OwnedCopy(const std::string& s, int* pnLength) {
    char* sz = new (std::nothrow) char[s.size() + 1];
    if (!sz) {
        *pnLength = 0;
        return nullptr;
    }
    std::memcpy(sz, s.c_str(), s.size() + 1);
    *pnLength = static_cast<int>(s.size());
    return sz;
}

} // namespace

namespace {

DWORD DocGetString(const ProfileDoc& doc, const char* szSection, const char* szKey,
                   const char* szDefault, char* szBuf, DWORD cbBuf) {
    std::vector<std::string_view> names;
    if (!szSection) {
        for (const ProfileLine& line : doc.lines)
            if (line.kind == LineKind::Section && !line.sName.empty()) names.push_back(line.sName);
        return CopyNameList(names, szBuf, cbBuf);
    }
    if (!szKey) {
        SectionRange range;
        if (FindSection(doc, szSection, &range)) {
            for (std::size_t i = range.nHeader + 1; i < range.nEnd; ++i)
                if (doc.lines[i].kind == LineKind::Key && !doc.lines[i].sName.empty())
                    names.push_back(doc.lines[i].sName);
        }
        if (names.empty()) return CopyDefault(szDefault, szBuf, cbBuf);
        return CopyNameList(names, szBuf, cbBuf);
    }
    std::string_view sValue;
    if (!FindValue(doc, szSection, szKey, &sValue)) return CopyDefault(szDefault, szBuf, cbBuf);
    return CopyTruncated(StripQuotes(sValue), szBuf, cbBuf);
}

bool DocGetStruct(const ProfileDoc& doc, const char* szSection, const char* szKey, void* pData,
                  UINT cbData) {
    std::string_view sValue;
    if (!FindValue(doc, szSection, szKey, &sValue)) return false;
    if (sValue.size() != 2 * static_cast<std::size_t>(cbData) + 2) return false;
    std::vector<unsigned char> bytes(cbData + 1);
    unsigned nSum = 0;
    for (std::size_t i = 0; i <= cbData; ++i) {
        int nHigh = HexDigit(sValue[2 * i]);
        int nLow = HexDigit(sValue[2 * i + 1]);
        if (nHigh < 0 || nLow < 0) return false;
        bytes[i] = static_cast<unsigned char>(nHigh * 16 + nLow);
        if (i < cbData) nSum += bytes[i];
    }
    if ((nSum & 0xFF) != bytes[cbData]) return false;
    std::memcpy(pData, bytes.data(), cbData);
    return true;
}

} // namespace

DWORD ProfileGetString(std::string_view sText, const char* szSection, const char* szKey,
                       const char* szDefault, char* szBuf, DWORD cbBuf) {
    if (!szBuf || cbBuf == 0) return 0;
    return DocGetString(ParseProfile(sText), szSection, szKey, szDefault, szBuf, cbBuf);
}

bool ProfileGetStruct(std::string_view sText, const char* szSection, const char* szKey, void* pData,
                      UINT cbData) {
    if (!szSection || !szKey || !pData) return false;
    return DocGetStruct(ParseProfile(sText), szSection, szKey, pData, cbData);
}

// Blanks and control characters before an optional sign, then "0x" for hexadecimal, then
// digits up to the first other character; no digits read as 0. The value wraps at 2^32
// and a minus sign negates it, so "-1" is 0xFFFFFFFF.
UINT ProfileValueToInt(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ')
        ++i;
    bool bMinus = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) bMinus = s[i++] == '-';
    UINT uBase = 10;
    if (i + 1 < s.size() && s[i] == '0' && s[i + 1] == 'x') {
        uBase = 16;
        i += 2;
    }
    UINT uValue = 0;
    for (; i < s.size(); ++i) {
        int nDigit = HexDigit(s[i]);
        if (nDigit < 0 || static_cast<UINT>(nDigit) >= uBase) break;
        uValue = uValue * uBase + static_cast<UINT>(nDigit);
    }
    return bMinus ? 0u - uValue : uValue;
}

bool ProfileSetString(std::string* pText, const char* szSection, const char* szKey,
                      const char* szValue) {
    if (!IsWritable(szSection, szKey, szValue)) return false;
    ProfileDoc doc = ParseProfile(*pText);
    std::string_view sEol = "\n";
    for (const ProfileLine& line : doc.lines) {
        if (!line.sEol.empty()) {
            sEol = line.sEol;
            break;
        }
    }
    std::string_view sSection = Trim(szSection);
    SectionRange range;
    bool bSection = FindSection(doc, sSection, &range);
    // Lines [nFrom, nTo) are replaced by sInsert.
    std::size_t nFrom = doc.lines.size();
    std::size_t nTo = nFrom;
    std::string sInsert;
    if (!szKey) {
        if (!bSection) return false;
        nFrom = range.nHeader;
        nTo = range.nEnd;
    } else if (!szValue) {
        if (!bSection) return false;
        nFrom = FindKey(doc, range, szKey);
        if (nFrom == SIZE_MAX) return false;
        nTo = nFrom + 1;
    } else {
        std::string_view sKey = Trim(szKey);
        std::size_t nKey = bSection ? FindKey(doc, range, sKey) : SIZE_MAX;
        if (nKey != SIZE_MAX) {
            // Keep the line as it is up to its "=", so only the value changes.
            const ProfileLine& line = doc.lines[nKey];
            std::size_t nEquals = line.sText.find('=');
            std::string_view sPrefix =
                nEquals == std::string_view::npos ? line.sText : line.sText.substr(0, nEquals);
            sInsert.append(sPrefix).append("=").append(szValue).append(line.sEol);
            nFrom = nKey;
            nTo = nKey + 1;
        } else {
            if (bSection) {
                // After the section's last line that is not blank, so that the blank lines
                // before the next section stay where they are.
                nFrom = range.nHeader + 1;
                for (std::size_t i = range.nEnd; i > range.nHeader + 1; --i) {
                    if (doc.lines[i - 1].kind != LineKind::Blank) {
                        nFrom = i;
                        break;
                    }
                }
            } else {
                nFrom = doc.lines.size();
                sInsert.append("[").append(sSection).append("]").append(sEol);
            }
            nTo = nFrom;
            if (nFrom > 0 && doc.lines[nFrom - 1].sEol.empty()) {
                // The line before has no line end (last line of the file): give it one.
                nFrom -= 1;
                sInsert.insert(0, std::string(doc.lines[nFrom].sText) + std::string(sEol));
            }
            sInsert.append(sKey).append("=").append(szValue).append(sEol);
        }
    }
    std::string sResult(doc.sBom);
    for (std::size_t i = 0; i < nFrom; ++i)
        sResult.append(doc.lines[i].sText).append(doc.lines[i].sEol);
    sResult += sInsert;
    for (std::size_t i = nTo; i < doc.lines.size(); ++i)
        sResult.append(doc.lines[i].sText).append(doc.lines[i].sEol);
    if (sResult == *pText) return false;
    *pText = std::move(sResult);
    return true;
}

UINT GetPrivateProfileInt(const char* szSection, const char* szKey, int nDefault,
                          const char* szFile) {
    if (!szSection || !szKey) return static_cast<UINT>(nDefault);
    std::shared_ptr<const ParsedProfile> pProfile = LoadProfile(szFile);
    std::string_view sValue;
    if (!pProfile || !FindValue(pProfile->doc, szSection, szKey, &sValue))
        return static_cast<UINT>(nDefault);
    sValue = StripQuotes(sValue);
    if (sValue.empty()) return static_cast<UINT>(nDefault);
    return ProfileValueToInt(sValue);
}

int ProfileIntInRange(UINT uValue, int nMin, int nMax) {
    int nValue = static_cast<int>(uValue);
    return std::clamp(nValue, nMin, nMax);
}

int GetProfileIntInRange(const char* szSection, const char* szKey, int nDefault, int nMin, int nMax,
                         const char* szFile) {
    return ProfileIntInRange(GetPrivateProfileInt(szSection, szKey, nDefault, szFile), nMin, nMax);
}

DWORD GetPrivateProfileString(const char* szSection, const char* szKey, const char* szDefault,
                              char* szBuf, DWORD cbBuf, const char* szFile) {
    if (!szBuf || cbBuf == 0) return 0;
    std::shared_ptr<const ParsedProfile> pProfile = LoadProfile(szFile);
    if (!pProfile) return ProfileGetString({}, szSection, szKey, szDefault, szBuf, cbBuf);
    return DocGetString(pProfile->doc, szSection, szKey, szDefault, szBuf, cbBuf);
}

bool GetPrivateProfileStruct(const char* szSection, const char* szKey, void* pData, UINT cbData,
                             const char* szFile) {
    if (!szSection || !szKey || !pData) return false;
    std::shared_ptr<const ParsedProfile> pProfile = LoadProfile(szFile);
    return pProfile && DocGetStruct(pProfile->doc, szSection, szKey, pData, cbData);
}

bool WritePrivateProfileString(const char* szSection, const char* szKey, const char* szValue,
                               const char* szFile) {
    if (!szFile || !*szFile || !IsWritable(szSection, szKey, szValue)) return false;
    try {
        std::string sPath = ResolveProfilePath(szFile);
        // Each write reads, changes and replaces the whole file: two at once would lose one.
        std::lock_guard<std::mutex> lock(writeMutex);
        std::string sText;
        FileIdentity identity;
        // A file that exists but cannot be read must not be replaced by one with a single key.
        if (!ReadRegularFile(sPath.c_str(), SETTINGS_FILE_LIMIT, &sText, &identity) &&
            errno != ENOENT)
            return false;
        if (!ProfileSetString(&sText, szSection, szKey, szValue)) return true;
        // Nor may a write make a file that the reader then refuses.
        if (sText.size() > SETTINGS_FILE_LIMIT) {
            errno = EFBIG;
            return false;
        }
        return ReplaceFile(sPath.c_str(), sText.data(), sText.size());
    } catch (...) {
        errno = ENOMEM;
        return false;
    }
}

SettingsFileState CheckSettingsFile(const char* szFile, std::uint64_t* pnSize) {
    *pnSize = 0;
    if (LoadProfile(szFile)) return SettingsFileState::Usable;
    int nError = errno;
    if (nError == ENOENT) return SettingsFileState::Usable;
    if (nError == EINVAL) return SettingsFileState::NotRegular;
    if (nError == EFBIG) {
        FileIdentity identity;
        // Its size at the time of the question; a file grown past the limit while it was
        // read counts as the limit passed.
        *pnSize = QueryFileIdentity(ResolveProfilePath(szFile).c_str(), &identity)
                      ? identity.nSize
                      : SETTINGS_FILE_LIMIT + 1;
        return SettingsFileState::TooLarge;
    }
    return SettingsFileState::Unreadable;
}

int RemoveStaleSettingsParts(const char* szFile, std::int64_t nStartUnixSeconds) {
    if (!szFile || !*szFile) return 0;
    try {
        return RemoveStaleReplaceFiles(ResolveProfilePath(szFile).c_str(), nStartUnixSeconds);
    } catch (...) {
        return 0;
    }
}

bool WritePrivateProfileStruct(const char* szSection, const char* szKey, const void* pData,
                               UINT cbData, const char* szFile) {
    if (!pData) return WritePrivateProfileString(szSection, szKey, nullptr, szFile);
    static const char HEX[] = "0123456789ABCDEF";
    const unsigned char* p = static_cast<const unsigned char*>(pData);
    std::string sHex;
    unsigned nSum = 0;
    for (UINT i = 0; i < cbData; ++i) {
        sHex += HEX[p[i] >> 4];
        sHex += HEX[p[i] & 0xF];
        nSum += p[i];
    }
    sHex += HEX[(nSum >> 4) & 0xF];
    sHex += HEX[nSum & 0xF];
    return WritePrivateProfileString(szSection, szKey, sHex.c_str(), szFile);
}

void WriteProfileInt(const char* szSection, const char* szKey, int nValue, const char* szFile) {
    char szValue[16];
    std::snprintf(szValue, sizeof szValue, "%d", nValue);
    WritePrivateProfileString(szSection, szKey, szValue, szFile);
}

char* AppDataFolder(int* pnLength) {
    std::string sFolder;
    *pnLength = 0;
    if (!UserConfigFolder(&sFolder)) return nullptr;
    if (sFolder.back() != '/') sFolder += '/';
    // The folder is created when missing, as the system does when asked for it.
    if (!MakeDirectories(sFolder.c_str())) return nullptr;
    return OwnedCopy(sFolder, pnLength);
}

char* WindowsFolder(int* pnLength) {
    std::string sFolder = SystemConfigFolder();
    if (sFolder.empty() || sFolder.back() != '/') sFolder += '/';
    return OwnedCopy(sFolder, pnLength);
}

char* ProgramFileName(int* pnLength) {
    char szPath[4096];
    *pnLength = 0;
    if (!GetProgramPath(szPath, sizeof szPath)) return nullptr;
    return OwnedCopy(szPath, pnLength);
}

int MakeDirectories(const char* szFilePath) {
    std::string sPath(szFilePath);
    std::size_t nSlash = sPath.rfind('/');
    if (nSlash == std::string::npos) return 0;
    sPath.resize(nSlash + 1);
    // Every prefix up to a "/" after the first character; the root itself always exists.
    for (std::size_t n = sPath.find('/', 1); n != std::string::npos; n = sPath.find('/', n + 1)) {
        if (!MakeDirectory(sPath.substr(0, n).c_str())) return 0;
    }
    return 1;
}

int LocateSettingsFile(char* szOut, int cbOut, const char* szFileName, const char* szMaker,
                       bool bCopyIfMissing) {
    int nLength = 0;
    std::unique_ptr<char[]> szWindowsDir(WindowsFolder(&nLength));
    std::unique_ptr<char[]> szUserDir(AppDataFolder(&nLength));
    std::unique_ptr<char[]> szProgram(ProgramFileName(&nLength));
    if (!szWindowsDir) return 0;

    bool bUser = szUserDir != nullptr;
    std::string sUserDir = bUser ? szUserDir.get() : "";
    if (bUser && szMaker) {
        sUserDir += szMaker;
        if (sUserDir.back() != '/') sUserDir += '/';
    }

    std::string sName;
    if (szFileName && *szFileName) {
        sName = szFileName;
    } else if (szProgram) {
        std::string sProgram(szProgram.get());
        sName = sProgram.substr(sProgram.rfind('/') + 1);
        std::size_t nDot = sName.rfind('.');
        if (nDot != std::string::npos && nDot > 0) sName.resize(nDot);
        sName += ".ini";
    } else {
        return 0;
    }

    std::string sWindowsFile = szWindowsDir.get() + sName;
    bool bWindowsFile = IsRegularFile(sWindowsFile.c_str());
    std::string sUserFile = sUserDir + sName;
    if (bUser && !MakeDirectories(sUserFile.c_str())) bUser = false;
    if (bUser && sUserFile.size() > static_cast<std::size_t>(cbOut) - 1) bUser = false;

    const std::string* pResult = &sWindowsFile;
    if (bUser && IsRegularFile(sUserFile.c_str())) {
        pResult = &sUserFile;
    } else if (bWindowsFile) {
        if (bCopyIfMissing && bUser && CopySettings(sWindowsFile.c_str(), sUserFile.c_str()))
            pResult = &sUserFile;
    } else if (bUser) {
        pResult = &sUserFile;
    }
    if (pResult->size() > static_cast<std::size_t>(cbOut) - 1) return 0;
    std::memcpy(szOut, pResult->c_str(), pResult->size() + 1);
    return static_cast<int>(pResult->size());
}
