/*
 * Holds the release notes in two languages and shows the one that fits the program's language in a
 * message box.
 */
#include "app/news.h"

#include "app/app.h"
#include "platform/msgbox.h"

namespace {

// Newest release first; one line per release.
const char kNewsEnglish[] =
    " 0.1.0: first release for Linux: serial and Telnet terminals,\n"
    "        Televideo, WSA and Teleray emulations, 780 lines of scrollback,\n"
    "        capture files, COM server, Send/Load/Receive with Orvex targets,\n"
    "        kestrel.ini files from Windows installations work unchanged";

// Carries the same entries as the English text, so a new release needs a line in both.
const char kNewsGerman[] =
    " 0.1.0: erste Ausgabe für Linux: Terminals über serielle Ports und Telnet,\n"
    "        Emulationen Televideo, WSA und Teleray, 780 Zeilen Rückblick,\n"
    "        Protokolldateien, COM-Server, Senden/Laden/Empfangen mit Orvex-Zielen,\n"
    "        kestrel.ini-Dateien aus Windows-Installationen gelten unverändert";

} // namespace

void ShowNews(HWND hOwner) {
    // Every language other than English gets the German text.
    if (wLanguage == LANG_ENGLISH_ID)
        MessageBox(hOwner, kNewsEnglish, "KSX - News", MB_OK);
    else
        MessageBox(hOwner, kNewsGerman, "KSX - Neuigkeiten", MB_OK);
}
