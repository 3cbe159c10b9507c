// Dialog templates of the application shell: About (126) and Autostart (127).
#include <iterator>

#include "resources/dialog_templates.h"

namespace {

using C = DialogControlClass;

const DialogControl kAboutEn[] = {
    {C::Static, 1062, "", 10, 8, 220, 10, 0},
    {C::Static, -1, "Freeware-Terminal for Orvex", 10, 22, 220, 10, 0},
    {C::Static, -1,
     "Copyright (c) the Kestrel developers. Free to use, copy and pass on; provided as is, "
     "without warranty of any kind.",
     10, 36, 220, 24, DS_MULTILINE},
    {C::Button, 1025, "What's new in the latest releases?", 10, 64, 150, 14, 0},
    {C::Static, -1, "The most recent version is at:", 10, 84, 220, 10, 0},
    {C::Static, 1065, "", 10, 95, 220, 10, DS_LINK},
    {C::Static, -1, "Send comments and suggestions to:", 10, 109, 220, 10, 0},
    {C::Static, 1066, "", 10, 120, 220, 10, DS_LINK},
    {C::Button, IDOK, "OK", 95, 138, 50, 14, DS_DEFAULT},
};
// The licence text is worded more briefly here but has the same box, 220 by 24, as in English; a
// longer wording needs a higher box and all rows below it moved down.
const DialogControl kAboutDe[] = {
    {C::Static, 1062, "", 10, 8, 220, 10, 0},
    {C::Static, -1, "Freeware-Terminal für Orvex", 10, 22, 220, 10, 0},
    {C::Static, -1,
     "Copyright (c) die Kestrel-Entwickler. Freie Nutzung und Weitergabe; ohne jede "
     "Gewährleistung.",
     10, 36, 220, 24, DS_MULTILINE},
    {C::Button, 1025, "Was ist neu in den letzten Versionen?", 10, 64, 150, 14, 0},
    {C::Static, -1, "Die neueste Version gibt es unter:", 10, 84, 220, 10, 0},
    {C::Static, 1065, "", 10, 95, 220, 10, DS_LINK},
    {C::Static, -1, "Anregungen und Kommentare bitte an:", 10, 109, 220, 10, 0},
    {C::Static, 1066, "", 10, 120, 220, 10, DS_LINK},
    {C::Button, IDOK, "OK", 95, 138, 50, 14, DS_DEFAULT},
};

// A port's check box has the id 1002 plus its number: COM1 is 1003, COM9 is 1011. Five boxes stand
// in a row, 44 apart, and COM6 starts the second row; a tenth would fit at 184, 58 with the free
// id 1012. The spin control 1022 touches the number field (70+24=94) and shares its top and
// height, so the two move together. The texts 1023 and 1024 have ids of their own, unlike the
// introduction with -1, so code can reach them.
const DialogControl kAutostartEn[] = {
    {C::Static, -1,
     "Select the terminals that open when Kestrel starts. A terminal that cannot open at "
     "start shows no error message. Automatic COM servers are set in the server dialog.",
     8, 6, 260, 34, DS_MULTILINE},
    {C::CheckBox, 1003, "COM1", 8, 44, 40, 10, 0},
    {C::CheckBox, 1004, "COM2", 52, 44, 40, 10, 0},
    {C::CheckBox, 1005, "COM3", 96, 44, 40, 10, 0},
    {C::CheckBox, 1006, "COM4", 140, 44, 40, 10, 0},
    {C::CheckBox, 1007, "COM5", 184, 44, 40, 10, 0},
    {C::CheckBox, 1008, "COM6", 8, 58, 40, 10, 0},
    {C::CheckBox, 1009, "COM7", 52, 58, 40, 10, 0},
    {C::CheckBox, 1010, "COM8", 96, 58, 40, 10, 0},
    {C::CheckBox, 1011, "COM9", 140, 58, 40, 10, 0},
    {C::Static, 1023, "Addtionally the", 8, 76, 60, 10, 0},
    {C::Edit, 1021, "", 70, 74, 24, 12, DS_NUMBER},
    {C::UpDown, 1022, "", 94, 74, 12, 12, 0},
    {C::Static, 1024, "last active telnet sessions", 110, 76, 150, 10, 0},
    {C::CheckBox, 1019,
     "Otherwise, KSX can try to reopen the terminal windows, that were active on last "
     "program termination",
     8, 94, 260, 20, DS_MULTILINE},
    {C::Button, IDOK, "OK", 150, 122, 50, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Cancel", 210, 122, 50, 14, 0},
};
// Texts 1023 and 1024 form one sentence around the number field: "Zusätzlich die", the number,
// "zuletzt aktiven Telnet-Sitzungen". A translation has to keep the number in the middle or move
// the controls.
const DialogControl kAutostartDe[] = {
    {C::Static, -1,
     "Wählen Sie die Terminals, die beim Start von Kestrel geöffnet werden. Ein Terminal, "
     "das sich beim Start nicht öffnen lässt, meldet keinen Fehler. Automatische COM-Server "
     "werden im Server-Dialog eingestellt.",
     8, 6, 260, 34, DS_MULTILINE},
    {C::CheckBox, 1003, "COM1", 8, 44, 40, 10, 0},
    {C::CheckBox, 1004, "COM2", 52, 44, 40, 10, 0},
    {C::CheckBox, 1005, "COM3", 96, 44, 40, 10, 0},
    {C::CheckBox, 1006, "COM4", 140, 44, 40, 10, 0},
    {C::CheckBox, 1007, "COM5", 184, 44, 40, 10, 0},
    {C::CheckBox, 1008, "COM6", 8, 58, 40, 10, 0},
    {C::CheckBox, 1009, "COM7", 52, 58, 40, 10, 0},
    {C::CheckBox, 1010, "COM8", 96, 58, 40, 10, 0},
    {C::CheckBox, 1011, "COM9", 140, 58, 40, 10, 0},
    {C::Static, 1023, "Zusätzlich die", 8, 76, 60, 10, 0},
    {C::Edit, 1021, "", 70, 74, 24, 12, DS_NUMBER},
    {C::UpDown, 1022, "", 94, 74, 12, 12, 0},
    {C::Static, 1024, "zuletzt aktiven Telnet-Sitzungen", 110, 76, 150, 10, 0},
    {C::CheckBox, 1019,
     "Sonst kann KSX versuchen, die Terminalfenster wieder zu öffnen, die beim letzten "
     "Programmende aktiv waren",
     8, 94, 260, 20, DS_MULTILINE},
    {C::Button, IDOK, "OK", 150, 122, 50, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Abbrechen", 210, 122, 50, 14, 0},
};

// Being constexpr and called with constant arguments, it lets the templates below be built at
// compile time, so they are complete before any start-up code runs. The unnamed namespace keeps
// the helper private to this file.
template <std::size_t N>
constexpr DialogTemplate Make(int nId, const char* szCaption, short cx, short cy,
                              const DialogControl (&controls)[N]) {
    // N comes from the table passed in, 9 for the About box and 17 for Autostart, so a row can be
    // added without touching the calls below.
    return {nId, szCaption, cx, cy, controls, static_cast<int>(N)};
}

} // namespace

// OK is centred by hand: 95 on its left and 240-(95+50)=95 on its right. Another width means
// moving the button in both languages.
const DialogTemplate kAboutDialogEn = Make(126, "KSX - Orvex Terminal", 240, 160, kAboutEn);
const DialogTemplate kAboutDialogDe = Make(126, "KSX - Orvex-Terminal", 240, 160, kAboutDe);
// Text and check box 1019 end at 8+260=268, which leaves the same margin of 8 on the right as on
// the left.
const DialogTemplate kAutostartDialogEn = Make(127, "Autostart", 276, 144, kAutostartEn);
const DialogTemplate kAutostartDialogDe = Make(127, "Autostart", 276, 144, kAutostartDe);
