// The program's resources: string tables and menus in English and German, by id.
#pragma once

#include "platform/menu.h"
#include "platform/wintypes.h"

struct StringResource {
    UINT uId;
    const char* szEnglish;
    const char* szGerman;
};

struct MenuResource {
    int nId;
    const MenuItemDef* pEnglish;
    int nEnglish;
    const MenuItemDef* pGerman;
    int nGerman;
};

// The text of a string id in a language (0x0407 German, anything else English), or null
// when the table has no such id. German falls back to nothing, not to English: the
// caller decides.
const char* FindStringResource(UINT uId, WORD wLang);
const MenuResource* FindMenuResource(int nId);
