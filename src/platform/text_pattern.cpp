/*
 * Prepares a search text once, then finds its matches in screen rows by one of two routes. Plain
 * printable ASCII is compared byte by byte; expressions and other texts run through Qt's engine on
 * a row converted to Unicode. Both routes fill the caller's arrays with the same kind of column
 * ranges. The pattern lives on the heap until DestroyTextPattern is called.
 */
#include "platform/text_pattern.h"

#include <QRegularExpression>
#include <QString>

#include <string>

#include "platform/paint.h"

struct KsPatternTag {
    QRegularExpression re;
    // Plain printable ASCII text is compared byte by byte, where code page 437 agrees with
    // ASCII; the expression engine costs more than the search itself.
    bool bAscii = false;
    bool bMatchCase = true;
    // Already folded when case is ignored, so the search folds only the row's bytes.
    std::string sBytes;
};

namespace {

unsigned char Folded(unsigned char c, bool bMatchCase) {
    return !bMatchCase && c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

int FindBytes(const KsPatternTag* p, const char* pRow, int nLen, int* pnFrom, int* pnTo, int nMax) {
    int nNeedle = static_cast<int>(p->sBytes.size()), n = 0;
    // A needle longer than the row ends the loop before its first pass.
    for (int i = 0; i + nNeedle <= nLen && n < nMax;) {
        int k = 0;
        while (k < nNeedle &&
               Folded(static_cast<unsigned char>(pRow[i + k]), p->bMatchCase) ==
                   static_cast<unsigned char>(p->sBytes[static_cast<std::size_t>(k)]))
            ++k;
        if (k < nNeedle) {
            ++i;
            continue;
        }
        pnFrom[n] = i;
        pnTo[n++] = i + nNeedle;
        // Continues behind the match, so "aa" in "aaaa" gives 0-2 and 2-4 but not 1-3.
        i += nNeedle;
    }
    return n;
}

} // namespace

HPATTERN CreateTextPattern(const char* szText, bool bRegex, bool bMatchCase) {
    if (!szText || !szText[0]) return nullptr;
    QString s = QString::fromUtf8(szText);
    auto* p = new KsPatternTag;
    p->re.setPattern(bRegex ? s : QRegularExpression::escape(s));
    if (!bMatchCase) p->re.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    p->bMatchCase = bMatchCase;
    p->bAscii = !bRegex;
    for (const char* c = szText; *c; ++c) {
        // Bytes of multi-byte UTF-8 characters are caught whether char is signed (below 0x20) or
        // unsigned (0x7F and up).
        if (*c < 0x20 || *c >= 0x7F) p->bAscii = false;
        p->sBytes += static_cast<char>(Folded(static_cast<unsigned char>(*c), bMatchCase));
    }
    if (!p->re.isValid()) {
        delete p;
        return nullptr;
    }
    return p;
}

void DestroyTextPattern(HPATTERN hPattern) {
    delete hPattern;
}

int FindPatternInRow(HPATTERN hPattern, const char* pRow, int nLen, int* pnFrom, int* pnTo,
                     int nMax) {
    if (!hPattern || nLen <= 0) return 0;
    if (hPattern->bAscii) return FindBytes(hPattern, pRow, nLen, pnFrom, pnTo, nMax);
    // Every code page 437 character is one UTF-16 unit, so string positions are columns.
    QString s(nLen, QChar(' '));
    for (int i = 0; i < nLen; ++i)
        s[i] = QChar(static_cast<char16_t>(Cp437ToUnicode(static_cast<unsigned char>(pRow[i]))));
    int n = 0;
    for (auto it = hPattern->re.globalMatch(s); it.hasNext() && n < nMax;) {
        QRegularExpressionMatch m = it.next();
        // Skipped without using a slot: "x*" on "axb" stores only 1-2.
        if (m.capturedLength() == 0) continue;
        pnFrom[n] = static_cast<int>(m.capturedStart());
        pnTo[n] = static_cast<int>(m.capturedEnd());
        ++n;
    }
    return n;
}
