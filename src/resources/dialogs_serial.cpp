// Dialog templates of the serial ports: "Select port" (122) and "Communication settings"
// (128).
#include "resources/dialog_templates.h"

namespace {

using C = DialogControlClass;

// The ids follow the values: data bits are 410 plus the number (8 is 418, 5 is 415), stop bits 420
// plus twice the number (1.5 is 423), parity 431 plus the Win32 parity code (even, 2, is 433). RTS
// and DTR break this pattern: enable comes before disable, the reverse of the Win32 codes, so
// subtracting 440 or 444 does not give the control value. The table marks a radio set just by the
// group box before it and by consecutive ids; no row has a group flag.
const DialogControl kComSettingsEn[] = {
    {C::Static, -1, "Baud rate:", 8, 6, 100, 10, 0},
    {C::ComboBox, 400, "", 8, 16, 70, 14, 0},
    {C::Static, -1, "Command-timeout (default: 4):", 8, 36, 110, 10, 0},
    {C::ComboBox, 1034, "", 8, 48, 40, 14, 0},
    {C::GroupBox, -1, "Data bits", 124, 4, 50, 76, 0},
    {C::RadioButton, 418, "8", 130, 16, 40, 10, 0},
    {C::RadioButton, 417, "7", 130, 28, 40, 10, 0},
    {C::RadioButton, 416, "6", 130, 40, 40, 10, 0},
    {C::RadioButton, 415, "5", 130, 52, 40, 10, 0},
    {C::RadioButton, 414, "4", 130, 64, 40, 10, 0},
    {C::GroupBox, -1, "Stop bits", 180, 4, 50, 52, 0},
    {C::RadioButton, 422, "1", 186, 16, 40, 10, 0},
    {C::RadioButton, 423, "1.5", 186, 28, 40, 10, 0},
    {C::RadioButton, 424, "2", 186, 40, 40, 10, 0},
    {C::GroupBox, -1, "Parity", 236, 4, 60, 64, 0},
    {C::RadioButton, 431, "none", 242, 16, 50, 10, 0},
    {C::RadioButton, 432, "odd", 242, 28, 50, 10, 0},
    {C::RadioButton, 433, "even", 242, 40, 50, 10, 0},
    {C::RadioButton, 434, "Mark", 242, 52, 50, 10, 0},
    {C::GroupBox, -1, "RTS", 8, 84, 110, 64, 0},
    {C::RadioButton, 440, "enable", 14, 96, 100, 10, 0},
    {C::RadioButton, 441, "disable", 14, 108, 100, 10, 0},
    {C::RadioButton, 442, "RS232-Handshake", 14, 120, 100, 10, 0},
    {C::RadioButton, 443, "RS485: Tx enable", 14, 132, 100, 10, 0},
    {C::GroupBox, -1, "DTR", 124, 84, 80, 52, 0},
    {C::RadioButton, 444, "enable", 130, 96, 70, 10, 0},
    {C::RadioButton, 445, "disable", 130, 108, 70, 10, 0},
    {C::RadioButton, 446, "Handshake", 130, 120, 70, 10, 0},
    {C::CheckBox, 1002, "Tx uses Xon/Xoff", 212, 76, 120, 10, 0},
    {C::CheckBox, 1003, "Rx uses Xon/Xoff", 212, 88, 120, 10, 0},
    {C::CheckBox, 1004, "Rx ignores NULs", 212, 100, 120, 10, 0},
    {C::CheckBox, 1005, "CTS stops Tx", 212, 112, 120, 10, 0},
    {C::CheckBox, 1006, "DSR stops Tx", 212, 124, 120, 10, 0},
    {C::CheckBox, 1007, "Rx off when DSR low", 212, 136, 120, 10, 0},
    {C::CheckBox, 1008, "Timeout for received Xoff", 212, 148, 120, 10, 0},
    {C::CheckBox, 439, "&Store", 8, 176, 50, 10, 0},
    {C::CheckBox, 447, "Send also to &host", 62, 176, 100, 10, 0},
    {C::Button, IDOK, "OK", 220, 174, 50, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Cancel", 276, 174, 50, 14, 0},
};
// The label of 423 is "1,5" here and "1.5" in English, so code has to go by the id and not read
// the number from the caption. The rectangles match the English ones. The columns are tight: a
// fifth parity button at y 64 would end at 74, below its box, which ends at 68, and a box grown to
// 80 would run into check box 1002 at y 76.
const DialogControl kComSettingsDe[] = {
    {C::Static, -1, "Baudrate:", 8, 6, 100, 10, 0},
    {C::ComboBox, 400, "", 8, 16, 70, 14, 0},
    {C::Static, -1, "Kommando-Timeout (Standard: 4):", 8, 36, 110, 10, 0},
    {C::ComboBox, 1034, "", 8, 48, 40, 14, 0},
    {C::GroupBox, -1, "Datenbits", 124, 4, 50, 76, 0},
    {C::RadioButton, 418, "8", 130, 16, 40, 10, 0},
    {C::RadioButton, 417, "7", 130, 28, 40, 10, 0},
    {C::RadioButton, 416, "6", 130, 40, 40, 10, 0},
    {C::RadioButton, 415, "5", 130, 52, 40, 10, 0},
    {C::RadioButton, 414, "4", 130, 64, 40, 10, 0},
    {C::GroupBox, -1, "Stoppbits", 180, 4, 50, 52, 0},
    {C::RadioButton, 422, "1", 186, 16, 40, 10, 0},
    {C::RadioButton, 423, "1,5", 186, 28, 40, 10, 0},
    {C::RadioButton, 424, "2", 186, 40, 40, 10, 0},
    {C::GroupBox, -1, "Parität", 236, 4, 60, 64, 0},
    {C::RadioButton, 431, "keine", 242, 16, 50, 10, 0},
    {C::RadioButton, 432, "ungerade", 242, 28, 50, 10, 0},
    {C::RadioButton, 433, "gerade", 242, 40, 50, 10, 0},
    {C::RadioButton, 434, "Mark", 242, 52, 50, 10, 0},
    {C::GroupBox, -1, "RTS", 8, 84, 110, 64, 0},
    {C::RadioButton, 440, "ein", 14, 96, 100, 10, 0},
    {C::RadioButton, 441, "aus", 14, 108, 100, 10, 0},
    {C::RadioButton, 442, "RS232-Handshake", 14, 120, 100, 10, 0},
    {C::RadioButton, 443, "RS485: Tx enable", 14, 132, 100, 10, 0},
    {C::GroupBox, -1, "DTR", 124, 84, 80, 52, 0},
    {C::RadioButton, 444, "ein", 130, 96, 70, 10, 0},
    {C::RadioButton, 445, "aus", 130, 108, 70, 10, 0},
    {C::RadioButton, 446, "Handshake", 130, 120, 70, 10, 0},
    {C::CheckBox, 1002, "Tx benutzt Xon/Xoff", 212, 76, 120, 10, 0},
    {C::CheckBox, 1003, "Rx benutzt Xon/Xoff", 212, 88, 120, 10, 0},
    {C::CheckBox, 1004, "Rx ignoriert NULs", 212, 100, 120, 10, 0},
    {C::CheckBox, 1005, "CTS stoppt Tx", 212, 112, 120, 10, 0},
    {C::CheckBox, 1006, "DSR stoppt Tx", 212, 124, 120, 10, 0},
    {C::CheckBox, 1007, "Rx aus bei DSR low", 212, 136, 120, 10, 0},
    {C::CheckBox, 1008, "Timeout bei empfangenem Xoff", 212, 148, 120, 10, 0},
    {C::CheckBox, 439, "&Speichern", 8, 176, 50, 10, 0},
    {C::CheckBox, 447, "Auch an &Host senden", 62, 176, 100, 10, 0},
    {C::Button, IDOK, "OK", 220, 174, 50, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Abbrechen", 276, 174, 50, 14, 0},
};

// The pieces of the long text are joined by the compiler into one string, so each piece must end
// with its own blank where a word follows. The upper edit field it speaks of is combo box 1077,
// which therefore has to accept typed text as well as a choice from the list.
const DialogControl kSelectPortEn[] = {
    {C::ComboBox, 1077, "", 8, 8, 150, 14, 0},
    {C::Static, -1,
     "If a USB-serial adapter is installed for the first time, he may not be in this list "
     "before a reboot. \n\nYou can manually input the name of a port (gathered by Device "
     "Manager) in the upper edit field.",
     8, 28, 210, 48, DS_MULTILINE},
    {C::Button, IDOK, "OK", 168, 8, 50, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Cancel", 168, 26, 50, 14, 0},
};
// The umlauts stand in narrow string literals, so the bytes the dialog gets depend on the encoding
// of this source file and on the compiler's character set settings. Saving the file in another
// encoding changes the text shown.
const DialogControl kSelectPortDe[] = {
    {C::ComboBox, 1077, "", 8, 8, 150, 14, 0},
    {C::Static, -1,
     "Ein USB-Seriell-Adapter, der zum ersten Mal installiert wird, steht eventuell erst "
     "nach einem Neustart in dieser Liste. \n\nSie können den Namen eines Ports (aus dem "
     "Geräte-Manager) von Hand in das obere Eingabefeld eintragen.",
     8, 28, 210, 48, DS_MULTILINE},
    {C::Button, IDOK, "OK", 168, 8, 50, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Abbrechen", 168, 26, 50, 14, 0},
};

// Taking the table by reference to an array lets the compiler deduce N, so the row count cannot
// drift from the table, and a plain pointer is refused. The result keeps the address of the table,
// so pass a named table with static storage; a braced list written in the call would be gone after
// the statement.
template <std::size_t N>
constexpr DialogTemplate Make(int nId, const char* szCaption, short cx, short cy,
                              const DialogControl (&controls)[N]) {
    // The values go into the template by position, so their order has to match the order of its
    // members. The cast turns the std::size_t into the int count and loses nothing at these sizes:
    // the longest table in this file has 39 rows.
    return {nId, szCaption, cx, cy, controls, static_cast<int>(N)};
}

} // namespace

// The size follows from the rows: the buttons end at 168+50=218, plus 8 gives the width of 226,
// and the text ends at 28+48=76, plus 6 gives the height of 82.
const DialogTemplate kSelectPortDialogEn = Make(122, "Select port", 226, 82, kSelectPortEn);
const DialogTemplate kSelectPortDialogDe = Make(122, "Port auswählen", 226, 82, kSelectPortDe);
// The buttons end at 276+50=326 and 174+14=188, which leaves 8 on both sides. The check boxes on
// the right reach further, to 212+120=332, and so set the limit for making the dialog narrower.
const DialogTemplate kComSettingsDialogEn =
    Make(128, "Communication settings", 334, 196, kComSettingsEn);
// Same id and size as the English template; a row moved in one table has to be moved in the other,
// and a new size goes into both calls.
const DialogTemplate kComSettingsDialogDe =
    Make(128, "Kommunikationseinstellungen", 334, 196, kComSettingsDe);
