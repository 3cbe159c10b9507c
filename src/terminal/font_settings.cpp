// The font keys of a terminal's settings section.
#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "app/settings.h"
#include "terminal/font.h"
#include "terminal/time_stamps.h"

namespace {

constexpr std::int32_t MAX_FONT_PIXELS = 144;

} // namespace

void LoadTerminalFont(Terminal* t, const char* szSection) {
    // The section name is kept in the terminal because SaveTerminalFont writes to it; loading has
    // to come before any saving.
    std::snprintf(t->szFontSection, sizeof t->szFontSection, "%s", szSection);
    LOGFONT lf;
    if (GetPrivateProfileStruct(t->szFontSection, "Font", &lf, sizeof lf, szIniFile)) {
        // The sizes the font dialog offers; a stored giant would make giant windows.
        lf.lfHeight = std::clamp(lf.lfHeight, -MAX_FONT_PIXELS, MAX_FONT_PIXELS);
        // The height keeps its sign when clamped, so -300 becomes -144, while a negative width
        // becomes 0.
        lf.lfWidth = std::clamp(lf.lfWidth, 0, MAX_FONT_PIXELS);
        // The structure comes back as raw bytes, so the face name is terminated here whatever was
        // stored.
        lf.lfFaceName[sizeof lf.lfFaceName - 1] = 0;
        t->lfFont = lf;
        ApplyTerminalFont(t);
    }
    // Read outside the font branch: a section without a stored font still gets its cursor, time
    // stamp and scrollback options, or their defaults.
    t->bCursorSteady = GetPrivateProfileInt(t->szFontSection, "CursorSteady", 0, szIniFile) != 0;
    t->bCursorBlock = GetPrivateProfileInt(t->szFontSection, "CursorBlock", 1, szIniFile) != 0;
    LoadTimeStampOptions(t);
    ResizeScrollback(t, static_cast<int>(GetPrivateProfileInt(t->szFontSection, "ScrollbackLines",
                                                              SCROLLBACK_ROWS, szIniFile)));
}

void SaveTerminalFont(Terminal* t) {
    WritePrivateProfileStruct(t->szFontSection, "Font", &t->lfFont, sizeof t->lfFont, szIniFile);
    WriteProfileInt(t->szFontSection, "CursorSteady", t->bCursorSteady ? 1 : 0, szIniFile);
    WriteProfileInt(t->szFontSection, "CursorBlock", t->bCursorBlock ? 1 : 0, szIniFile);
    // Compared with the same default as in loading, so an untouched terminal gets no key. Once a
    // key holds 2000, going back to the default differs from it and is written.
    if (static_cast<int>(GetPrivateProfileInt(t->szFontSection, "ScrollbackLines", SCROLLBACK_ROWS,
                                              szIniFile)) != t->nScrollbackRows)
        WriteProfileInt(t->szFontSection, "ScrollbackLines", t->nScrollbackRows, szIniFile);
}

void ChooseTerminalFont(Terminal* t) {
    if (RunFontDialog(t)) SaveTerminalFont(t);
}
