// The program's resources: string tables, menus, accelerator tables and dialog templates
// in English and German, by id.
#pragma once

#include <span>

#include "platform/accel.h"
#include "platform/dialog.h"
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

struct AcceleratorResource {
    const char* szName;
    const ACCEL* pEntries;
    int nEntries;
};

struct DialogResource {
    int nId;
    const DialogTemplate* pEnglish;
    const DialogTemplate* pGerman;
};

// The text of a string id in a language (0x0407 German, anything else English), or null
// when the table has no such id. German falls back to nothing, not to English: the
// caller decides.
const char* FindStringResource(UINT uId, WORD wLang);
// Every string table; each is sorted by id and no id is in two of them.
std::span<const std::span<const StringResource>> StringTables();

const MenuResource* FindMenuResource(int nId);
std::span<const MenuResource> MenuResources();

// Accelerator tables are named, as the classic resource script names them.
const AcceleratorResource* FindAcceleratorResource(const char* szName);

const DialogResource* FindDialogResource(int nId);
std::span<const DialogResource> DialogResources();
