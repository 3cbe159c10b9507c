#include "app/resources.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "platform/msgbox.h"
#include "resources/resources.h"

int LoadLocalizedString(UINT uId, char* szBuf, int cbBuf) {
    if (cbBuf <= 0) return 0;
    szBuf[0] = 0;
    const char* szText = FindStringResource(uId, wLanguage);
    // The German table lacks nothing by design; English stands in for a missing entry.
    if (!szText) szText = FindStringResource(uId, LANG_ENGLISH_ID);
    if (!szText) return 0;
    std::size_t n = std::strlen(szText);
    if (n + 1 > static_cast<std::size_t>(cbBuf)) return 0;
    std::memcpy(szBuf, szText, n + 1);
    return static_cast<int>(n);
}

HMENU LoadLocalizedMenu(int nId) {
    const MenuResource* pMenu = FindMenuResource(nId);
    if (!pMenu) return nullptr;
    if (wLanguage == LANG_GERMAN_ID && pMenu->pGerman)
        return CreateMenuFromTable(pMenu->pGerman, pMenu->nGerman);
    return CreateMenuFromTable(pMenu->pEnglish, pMenu->nEnglish);
}

int StringBox(HWND hOwner, UINT uId, const char* szCaption, UINT uType, ...) {
    char szFormat[1024];
    char szText[2048];
    LoadLocalizedString(uId, szFormat, sizeof szFormat);
    va_list args;
    va_start(args, uType);
    std::vsnprintf(szText, sizeof szText, szFormat, args);
    va_end(args);
    return MessageBox(hOwner, szText, szCaption, uType);
}
