// Dialog templates of the network: the connection-closed box of a Telnet terminal (121),
// the COM server (129), Telnet-Connect (500) and the remote serial port (41200).
#include <iterator>

#include "resources/dialog_templates.h"

namespace {

using C = DialogControlClass;

// In a row the four numbers after the text are left, top, width and height, and the last field is
// the style. Several rows share the id -1, so code cannot pick one of them out by id; 1074 and
// 1075 have ids but empty text, so whatever they show is set at run time. The buttons stand 6
// apart: 10+60=70, 76+64=140, 146+74=220, which leaves 10 of the width of 230.
const DialogControl kReconnectEn[] = {
    {C::Static, -1, "The connection was closed:", 10, 8, 200, 10, 0},
    {C::Static, 1074, "", 10, 20, 200, 10, 0},
    {C::Static, 1075, "", 10, 32, 200, 10, 0},
    {C::Static, -1, "Kestrel reconnects automatically.", 10, 46, 200, 10, 0},
    {C::Button, IDOK, "OK", 10, 62, 60, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Don't reconnect", 76, 62, 64, 14, 0},
    {C::Button, 3, "Close terminal window", 146, 62, 74, 14, 0},
};
// Row for row the same ids, order and rectangles as the English table; just the texts differ. Keep
// it so, because code that addresses a control by id then works in both languages. A German
// caption has to fit the width chosen for both.
const DialogControl kReconnectDe[] = {
    {C::Static, -1, "Die Verbindung wurde geschlossen:", 10, 8, 200, 10, 0},
    {C::Static, 1074, "", 10, 20, 200, 10, 0},
    {C::Static, 1075, "", 10, 32, 200, 10, 0},
    {C::Static, -1, "Kestrel verbindet sich selbsttätig neu.", 10, 46, 200, 10, 0},
    {C::Button, IDOK, "OK", 10, 62, 60, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Nicht neu verbinden", 76, 62, 64, 14, 0},
    {C::Button, 3, "Terminalfenster schließen", 146, 62, 74, 14, 0},
};

// The range 2048...65535 stands in the label text alone, and the row of field 1001 holds no
// limits. A changed range therefore means editing both language labels, and separately the place
// where the value is checked. The rows follow the layout from top to bottom, not the ids, which is
// why 1000 comes after 1004.
const DialogControl kServerEn[] = {
    {C::Static, -1, "Server port (2048...65535):", 10, 10, 110, 10, 0},
    {C::Edit, 1001, "", 124, 8, 50, 12, DS_NUMBER},
    {C::Static, 1002, "", 124, 22, 186, 10, 0},
    {C::Static, -1, "Clients from:", 10, 38, 110, 10, 0},
    {C::ComboBox, 1003, "", 124, 36, 150, 12, 0},
    {C::CheckBox, 1004, "RFC 2217: the client sets the line and the modem lines", 10, 54, 300, 10,
     0},
    {C::CheckBox, 1000, "Start the server when the terminal window is opened", 10, 68, 300, 10, 0},
    {C::Button, IDOK, "OK", 95, 86, 50, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Cancel", 175, 86, 50, 14, 0},
};
// Box 1004 has the longest text; at 10+300=310 it already ends 10 short of the dialog's width of
// 320, so a longer wording needs a wider dialog in both languages.
const DialogControl kServerDe[] = {
    {C::Static, -1, "Server-Port (2048...65535):", 10, 10, 110, 10, 0},
    {C::Edit, 1001, "", 124, 8, 50, 12, DS_NUMBER},
    {C::Static, 1002, "", 124, 22, 186, 10, 0},
    {C::Static, -1, "Clients von:", 10, 38, 110, 10, 0},
    {C::ComboBox, 1003, "", 124, 36, 150, 12, 0},
    {C::CheckBox, 1004, "RFC 2217: der Client stellt die Leitung und die Modemleitungen ein", 10,
     54, 300, 10, 0},
    {C::CheckBox, 1000, "Server beim Öffnen des Terminalfensters starten", 10, 68, 300, 10, 0},
    {C::Button, IDOK, "OK", 95, 86, 50, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Abbrechen", 175, 86, 50, 14, 0},
};

// The combo boxes are 60 high although their rows are 16 apart: 500 reaches from 8 to 68, across
// 510 and 520. As in Win32 templates, that height includes the dropped-down list. Each label comes
// directly before its box, since in Win32 dialogs the access key of a static text moves the focus
// to the next control that can take it. Ids are unique just within a dialog: 1075 is a check box
// here and a static text in the reconnect box.
const DialogControl kTelnetEn[] = {
    {C::Static, -1, "&Host Name:", 10, 10, 50, 10, 0},
    {C::ComboBox, 500, "", 64, 8, 150, 60, 0},
    {C::Static, -1, "&Port:", 10, 26, 50, 10, 0},
    {C::ComboBox, 510, "", 64, 24, 150, 60, 0},
    {C::Static, -1, "&TermTyp:", 10, 42, 50, 10, 0},
    {C::ComboBox, 520, "", 64, 40, 150, 60, 0},
    {C::CheckBox, 1075, "Before connecting, delete this address from the ARP-cache", 10, 60, 210,
     10, 0},
    {C::CheckBox, 1076, "Send ^A when receiving a Orvex telnet banners", 10, 72, 210, 10, 0},
    {C::CheckBox, 1078, "Turn off Nagle-algorithm", 10, 84, 210, 10, 0},
    {C::CheckBox, 1125, "Send KeepAlive (all 2 min)", 10, 96, 210, 10, 0},
    {C::Button, IDOK, "&Connect", 50, 114, 55, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Cancel", 120, 114, 55, 14, 0},
};
// The access keys H, P, T and V do not collide; a new caption with an ampersand needs a letter
// that is still free in this language.
const DialogControl kTelnetDe[] = {
    {C::Static, -1, "&Hostname:", 10, 10, 50, 10, 0},
    {C::ComboBox, 500, "", 64, 8, 150, 60, 0},
    {C::Static, -1, "&Port:", 10, 26, 50, 10, 0},
    {C::ComboBox, 510, "", 64, 24, 150, 60, 0},
    {C::Static, -1, "&Termtyp:", 10, 42, 50, 10, 0},
    {C::ComboBox, 520, "", 64, 40, 150, 60, 0},
    {C::CheckBox, 1075, "Vor dem Verbinden diese Adresse aus dem ARP-Cache löschen", 10, 60, 210,
     10, 0},
    {C::CheckBox, 1076, "^A senden, wenn ein Orvex-Telnet-Banner empfangen wird", 10, 72, 210, 10,
     0},
    {C::CheckBox, 1078, "Nagle-Algorithmus abschalten", 10, 84, 210, 10, 0},
    {C::CheckBox, 1125, "KeepAlive senden (alle 2 min)", 10, 96, 210, 10, 0},
    {C::Button, IDOK, "&Verbinden", 50, 114, 55, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Abbrechen", 120, 114, 55, 14, 0},
};

// Here 1001 is the host and 1002 the port, whereas 1001 is the port in the server dialog, so code
// for one does not fit the other. Text 1003 ends at 74+80=154, 4 before the button, whose right
// edge 158+66=224 lines up with the host field's 74+150.
const DialogControl kRemoteSerialEn[] = {
    {C::Static, -1, "&Host Name:", 10, 10, 60, 10, 0},
    {C::Edit, 1001, "", 74, 8, 150, 12, 0},
    {C::Static, -1, "&Port:", 10, 26, 60, 10, 0},
    {C::Edit, 1002, "", 74, 24, 50, 12, DS_NUMBER},
    {C::Static, -1, "Line:", 10, 42, 60, 10, 0},
    {C::Static, 1003, "", 74, 42, 80, 10, 0},
    {C::Button, 1004, "&Line settings...", 158, 40, 66, 14, 0},
    {C::Button, IDOK, "&Connect", 50, 62, 55, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Cancel", 130, 62, 55, 14, 0},
};
// The settings button takes E as its access key here and L in English, so the key depends on the
// language while the id 1004 does not.
const DialogControl kRemoteSerialDe[] = {
    {C::Static, -1, "&Hostname:", 10, 10, 60, 10, 0},
    {C::Edit, 1001, "", 74, 8, 150, 12, 0},
    {C::Static, -1, "&Port:", 10, 26, 60, 10, 0},
    {C::Edit, 1002, "", 74, 24, 50, 12, DS_NUMBER},
    {C::Static, -1, "Leitung:", 10, 42, 60, 10, 0},
    {C::Static, 1003, "", 74, 42, 80, 10, 0},
    {C::Button, 1004, "&Einstellungen...", 158, 40, 66, 14, 0},
    {C::Button, IDOK, "&Verbinden", 50, 62, 55, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Abbrechen", 130, 62, 55, 14, 0},
};

} // namespace

// The template holds a pointer to the table, not a copy, which works because the table has static
// storage. std::size counts the rows, 7 here, so a new row needs no count changed. The size is set
// by hand, though: the buttons end at 62+14=76, 8 above the bottom at 84.
const DialogTemplate kReconnectDialogEn = {121,          "Telnet - Telnet - Connection closed",
                                           230,          84,
                                           kReconnectEn, static_cast<int>(std::size(kReconnectEn))};
// Has the same id 121 as the English template, so the id alone does not tell the language; a
// lookup has to choose between the two.
const DialogTemplate kReconnectDialogDe = {121,          "Telnet - Telnet - Verbindung geschlossen",
                                           230,          84,
                                           kReconnectDe, static_cast<int>(std::size(kReconnectDe))};
// A const object at namespace scope is private to its file unless an extern declaration comes
// first, so a new template also needs one in a header included above.
const DialogTemplate kServerDialogEn = {129,       "Start COM-Server for this serial port",
                                        320,       108,
                                        kServerEn, static_cast<int>(std::size(kServerEn))};
// Counts its own table, so a row added in one language alone still compiles; the two tables have
// to be kept in step by hand.
const DialogTemplate kServerDialogDe = {
    129,       "COM-Server für diese serielle Schnittstelle starten",
    320,       108,
    kServerDe, static_cast<int>(std::size(kServerDe))};
// The height of 136 leaves 8 below the buttons (114+14=128) and also takes in the lowest combo box
// with its list open, 40+60=100.
const DialogTemplate kTelnetDialogEn = {
    500, "Telnet-Connect", 230, 136, kTelnetEn, static_cast<int>(std::size(kTelnetEn))};
const DialogTemplate kTelnetDialogDe = {
    500, "Telnet-Verbindung", 230, 136, kTelnetDe, static_cast<int>(std::size(kTelnetDe))};
// The width of 234 is the right edge of the host field, 224, plus the margin of 10 that the labels
// have on the left.
const DialogTemplate kRemoteSerialDialogEn = {41200,
                                              "Remote serial port (RFC 2217)",
                                              234,
                                              84,
                                              kRemoteSerialEn,
                                              static_cast<int>(std::size(kRemoteSerialEn))};
const DialogTemplate kRemoteSerialDialogDe = {
    41200,           "Entfernte serielle Schnittstelle (RFC 2217)", 234, 84,
    kRemoteSerialDe, static_cast<int>(std::size(kRemoteSerialDe))};
