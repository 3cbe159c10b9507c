/*
 * Looks up strings, menus, dialogs and accelerators by id or name, taking the German or English
 * variant from wLanguage at each call. Strings fall back to English one by one, while a missing
 * menu or dialog variant brings up an error box and yields null. Accelerators have no language
 * variants and report a missing name through the last error alone.
 */
#include "app/resources.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/errors.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "resources/resources.h"

namespace {

// The system error box for a resource that cannot be had: the message, then the system's
// text for the code.
void ResourceErrorBox(HWND hOwner, const char* szPrefix, int nCode) {
    std::string sText = FormatErrorText(nCode, szPrefix);
    MessageBox(hOwner, sText.c_str(), nullptr, MB_ICONSTOP);
}

bool IsGerman() {
    return wLanguage == LANG_GERMAN_ID;
}

} // namespace

int LoadLocalizedString(UINT uId, char* szBuf, int cbBuf) {
    if (cbBuf <= 0) return 0;
    // Emptied before the lookup, so StringBox, which ignores the result, shows an empty message
    // rather than stray bytes when this fails.
    szBuf[0] = 0;
    const char* szText = FindStringResource(uId, wLanguage);
    // The German table lacks nothing by design; English stands in for a missing entry.
    if (!szText) szText = FindStringResource(uId, LANG_ENGLISH_ID);
    if (!szText) return 0;
    std::size_t n = std::strlen(szText);
    // The terminator counts too: with a 1024-byte buffer, 1023 characters fit and 1024 return 0.
    // Nothing is cut, as half a format string could end inside a conversion.
    if (n + 1 > static_cast<std::size_t>(cbBuf)) return 0;
    std::memcpy(szBuf, szText, n + 1);
    return static_cast<int>(n);
}

std::string LocalizedString(UINT uId) {
    const char* szText = FindStringResource(uId, wLanguage);
    if (!szText) szText = FindStringResource(uId, LANG_ENGLISH_ID);
    return szText ? szText : "";
}

HMENU LoadLocalizedMenu(int nId) {
    const MenuResource* pMenu = FindMenuResource(nId);
    const MenuItemDef* pItems = nullptr;
    int nItems = 0;
    if (pMenu) {
        pItems = IsGerman() ? pMenu->pGerman : pMenu->pEnglish;
        nItems = IsGerman() ? pMenu->nGerman : pMenu->nEnglish;
    }
    char szPrefix[64];
    // An unknown id and a null table for the chosen language both end here; German does not fall
    // back to English.
    if (!pItems) {
        std::snprintf(szPrefix, sizeof szPrefix, "Menu resource for id %d not found", nId);
        ResourceErrorBox(nullptr, szPrefix, ENOENT);
        return nullptr;
    }
    HMENU hMenu = CreateMenuFromTable(pItems, nItems);
    if (!hMenu) {
        std::snprintf(szPrefix, sizeof szPrefix, "Menu template %d not loaded", nId);
        // EINVAL tells a table that was found but not built from a missing one (ENOENT).
        ResourceErrorBox(nullptr, szPrefix, EINVAL);
    }
    return hMenu;
}

const DialogTemplate* LoadDialogTemplate(HWND hOwner, int nId) {
    const DialogResource* pDialog = FindDialogResource(nId);
    const DialogTemplate* pTemplate = nullptr;
    if (pDialog) pTemplate = IsGerman() ? pDialog->pGerman : pDialog->pEnglish;
    if (!pTemplate) {
        char szPrefix[64];
        std::snprintf(szPrefix, sizeof szPrefix, "Dialog resource for id %d not found", nId);
        ResourceErrorBox(hOwner, szPrefix, ENOENT);
    }
    return pTemplate;
}

HACCEL LoadAccelerators(const char* szName) {
    const AcceleratorResource* pAccel = FindAcceleratorResource(szName);
    if (!pAccel) {
        SetLastError(ENOENT);
        return nullptr;
    }
    return CreateAcceleratorTable(pAccel->pEntries, pAccel->nEntries);
}

int StringBox(HWND hOwner, UINT uId, const char* szCaption, UINT uType, ...) {
    char szFormat[1024];
    char szText[2048];
    LoadLocalizedString(uId, szFormat, sizeof szFormat);
    va_list args;
    va_start(args, uType);
    // The arguments must suit the conversions in both languages' texts. Output beyond 2047
    // characters is cut.
    std::vsnprintf(szText, sizeof szText, szFormat, args);
    va_end(args);
    return MessageBox(hOwner, szText, szCaption, uType);
}
