#include "app/news.h"

#include "app/app.h"
#include "platform/msgbox.h"

namespace {

// Newest release first; one line per release.
const char kNewsEnglish[] =
    " 0.1.0: first release for Linux: MDI frame with terminal windows, 80 x 25 screen with\n"
    "        780 lines of scrollback, settings file compatible with existing kestrel.ini\n"
    "        files, English and German user interface";

const char kNewsGerman[] =
    " 0.1.0: erste Ausgabe für Linux: MDI-Rahmen mit Terminalfenstern, Bildschirm 80 x 25\n"
    "        mit 780 Zeilen Rückblick, Einstellungsdatei verträglich mit vorhandenen\n"
    "        kestrel.ini-Dateien, Bedienoberfläche deutsch und englisch";

} // namespace

void ShowNews(HWND hOwner) {
    if (wLanguage == LANG_ENGLISH_ID)
        MessageBox(hOwner, kNewsEnglish, "KSX - News", MB_OK);
    else
        MessageBox(hOwner, kNewsGerman, "KSX - Neuigkeiten", MB_OK);
}
