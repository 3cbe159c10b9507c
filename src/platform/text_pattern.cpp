#include "platform/text_pattern.h"

#include <QRegularExpression>
#include <QString>

#include "platform/paint.h"

struct KsPatternTag {
    QRegularExpression re;
};

HPATTERN CreateTextPattern(const char* szText, bool bRegex, bool bMatchCase) {
    if (!szText || !szText[0]) return nullptr;
    QString s = QString::fromUtf8(szText);
    auto* p = new KsPatternTag;
    p->re.setPattern(bRegex ? s : QRegularExpression::escape(s));
    if (!bMatchCase) p->re.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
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
    // Every code page 437 character is one UTF-16 unit, so string positions are columns.
    QString s(nLen, QChar(' '));
    for (int i = 0; i < nLen; ++i)
        s[i] = QChar(static_cast<char16_t>(Cp437ToUnicode(static_cast<unsigned char>(pRow[i]))));
    int n = 0;
    for (auto it = hPattern->re.globalMatch(s); it.hasNext() && n < nMax;) {
        QRegularExpressionMatch m = it.next();
        if (m.capturedLength() == 0) continue;
        pnFrom[n] = static_cast<int>(m.capturedStart());
        pnTo[n] = static_cast<int>(m.capturedEnd());
        ++n;
    }
    return n;
}
