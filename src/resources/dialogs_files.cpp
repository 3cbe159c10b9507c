// Option panels of the file dialogs: Capture (102), Send (103), Load (104), Execute (105)
// and Receive (106). Each sits below the system dialog's own controls; static 1119 marks
// where the system dialog goes and stays empty.
#include <iterator>

#include "resources/dialog_templates.h"

namespace {

using C = DialogControlClass;

// Ids are unique only within one panel: 456 is "Append to file" here, but another option in the
// Send and Load panels, and 1028 is a radio button here and a combo box in Load. Code that handles
// a control must therefore know which template it belongs to. The combo box's height of 60 would
// reach to 140 in a panel 98 high, so it has to be read as including the opened list.
const DialogControl kCaptureEn[] = {
    {C::Static, 1119, "", 0, 0, 1, 1, DS_HIDDEN},
    {C::RadioButton, 1028, "Screen appearance", 8, 4, 120, 10, 0},
    {C::RadioButton, 1029, "A&SCII-stream (CR->CRLF, suppress controls)", 8, 16, 190, 10, 0},
    {C::RadioButton, 1030, "&Raw received data", 8, 28, 120, 10, 0},
    {C::CheckBox, 1116, "Hex, with timestamp", 130, 28, 120, 10, 0},
    {C::CheckBox, 456, "&Append to file", 8, 42, 120, 10, 0},
    {C::CheckBox, 457, "Start protocol when opening &terminal window", 8, 54, 240, 10, 0},
    {C::CheckBox, 1117, "Change file name on midnight, use yymmdd as file name prefix", 8, 66, 260,
     10, 0},
    {C::ComboBox, 1041, "", 8, 80, 200, 60, DS_DROPLIST},
    {C::Button, 1065, "&MRU Capture", 212, 79, 60, 14, 0},
};
// Two rows are wider than in English to hold their texts. The longest, 1117, ends at 8 + 270 =
// 278, just inside the panel's 280, so a longer text needs a wider panel or a second line.
const DialogControl kCaptureDe[] = {
    {C::Static, 1119, "", 0, 0, 1, 1, DS_HIDDEN},
    {C::RadioButton, 1028, "Bildschirmdarstellung", 8, 4, 120, 10, 0},
    {C::RadioButton, 1029, "A&SCII-Strom (CR->CRLF, Steuerzeichen unterdrücken)", 8, 16, 220, 10,
     0},
    {C::RadioButton, 1030, "&Rohe Empfangsdaten", 8, 28, 120, 10, 0},
    {C::CheckBox, 1116, "Hex, mit Zeitstempel", 130, 28, 120, 10, 0},
    {C::CheckBox, 456, "An Datei &anhängen", 8, 42, 120, 10, 0},
    {C::CheckBox, 457, "Protokoll beim Öffnen des &Terminalfensters starten", 8, 54, 240, 10, 0},
    {C::CheckBox, 1117, "Dateiname um Mitternacht wechseln, yymmdd als Präfix des Dateinamens", 8,
     66, 270, 10, 0},
    {C::ComboBox, 1041, "", 8, 80, 200, 60, DS_DROPLIST},
    {C::Button, 1065, "&MRU Protokoll", 212, 79, 60, 14, 0},
};

// 1076 starts disabled and stays so until code enables it. The "Target directory" label stands
// directly before its edit field because, by the Windows dialog convention, a label's access key
// leads to the control that follows it; keep the two rows together.
const DialogControl kSendEn[] = {
    {C::Static, 1119, "", 0, 0, 1, 1, DS_HIDDEN},
    {C::CheckBox, 456, "Send without RTOS &commands", 8, 4, 140, 10, 0},
    {C::CheckBox, 1076, "Send &EOF after last file", 150, 4, 120, 10, DS_DISABLED},
    {C::CheckBox, 459, "No &timeout when target sends", 8, 16, 140, 10, 0},
    {C::Static, -1, "Target &directory", 8, 30, 70, 10, 0},
    {C::Edit, 1037, "", 80, 28, 128, 12, 0},
    {C::ComboBox, 1040, "", 8, 44, 200, 60, DS_DROPLIST},
    {C::Button, 1065, "&MRU send", 212, 43, 60, 14, 0},
};
// 1076 is widened to 130 and so ends exactly at the panel's right edge, 150 + 130 = 280.
const DialogControl kSendDe[] = {
    {C::Static, 1119, "", 0, 0, 1, 1, DS_HIDDEN},
    {C::CheckBox, 456, "Ohne RTOS-&Kommandos senden", 8, 4, 140, 10, 0},
    {C::CheckBox, 1076, "&EOF nach letzter Datei senden", 150, 4, 130, 10, DS_DISABLED},
    {C::CheckBox, 459, "Kein &Timeout, solange das Ziel sendet", 8, 16, 170, 10, 0},
    {C::Static, -1, "Ziel&verzeichnis", 8, 30, 70, 10, 0},
    {C::Edit, 1037, "", 80, 28, 128, 12, 0},
    {C::ComboBox, 1040, "", 8, 44, 200, 60, DS_DROPLIST},
    {C::Button, 1065, "&MRU senden", 212, 43, 60, 14, 0},
};

// The address and parameter boxes, 1027 and 1028, lack the DS_DROPLIST flag that 1039 carries, so
// they are not plain pick lists like that one.
const DialogControl kLoadEn[] = {
    {C::Static, 1119, "", 0, 0, 1, 1, DS_HIDDEN},
    {C::CheckBox, 456, "use LOAD&X", 8, 4, 100, 10, 0},
    {C::Static, -1, "Load address:", 8, 18, 80, 10, 0},
    {C::ComboBox, 1027, "", 90, 16, 118, 60, 0},
    {C::Static, -1, "additional parameter:", 8, 32, 80, 10, 0},
    {C::ComboBox, 1028, "", 90, 30, 118, 60, 0},
    {C::ComboBox, 1039, "", 8, 46, 200, 60, DS_DROPLIST},
    {C::Button, 1065, "&MRU Load", 212, 45, 60, 14, 0},
};
// The German texts fit the English rectangles, so both tables share one layout.
const DialogControl kLoadDe[] = {
    {C::Static, 1119, "", 0, 0, 1, 1, DS_HIDDEN},
    {C::CheckBox, 456, "LOAD&X benutzen", 8, 4, 100, 10, 0},
    {C::Static, -1, "Ladeadresse:", 8, 18, 80, 10, 0},
    {C::ComboBox, 1027, "", 90, 16, 118, 60, 0},
    {C::Static, -1, "zusätzliche Parameter:", 8, 32, 80, 10, 0},
    {C::ComboBox, 1028, "", 90, 30, 118, 60, 0},
    {C::ComboBox, 1039, "", 8, 46, 200, 60, DS_DROPLIST},
    {C::Button, 1065, "&MRU Laden", 212, 45, 60, 14, 0},
};

// The command-file language, as the user reads it here.
const DialogControl kExecuteEn[] = {
    {C::Static, 1119, "", 0, 0, 1, 1, DS_HIDDEN},
    {C::Static, -1, "Command file for KSX, commands as first character in a line:", 8, 4, 260, 10,
     0},
    {C::Static, -1, "# comment\n#Send[o]\n#Load[x]\n#Get\n#Proto[a]\n#ProtoOff\n#Wait x\n#cd\n@", 8,
     16, 50, 84, DS_MULTILINE},
    {C::Static, -1,
     "(not send)\nfile name(s), path only at 1. file, separated by blanks\nlike send\nfile name, "
     "optionally with path\nlike get\n\nx ms pause\ndirectory, optionally with drive, on the "
     "PC\nexecute RTOS-command (^A)",
     60, 16, 220, 84, DS_MULTILINE},
    {C::ComboBox, 1042, "", 8, 104, 200, 60, DS_DROPLIST},
};
// Commands and explanations are two separate texts that line up only by their line breaks, nine
// lines in each. The empty line after "wie Get" belongs to #ProtoOff; without it the last three
// explanations would move up beside the wrong commands. The same holds for the English table, so a
// new command needs a line in both columns of both languages.
const DialogControl kExecuteDe[] = {
    {C::Static, 1119, "", 0, 0, 1, 1, DS_HIDDEN},
    {C::Static, -1, "Kommandodatei für KSX, Kommandos als erstes Zeichen einer Zeile:", 8, 4, 260,
     10, 0},
    {C::Static, -1, "# Kommentar\n#Send[o]\n#Load[x]\n#Get\n#Proto[a]\n#ProtoOff\n#Wait x\n#cd\n@",
     8, 16, 50, 84, DS_MULTILINE},
    {C::Static, -1,
     "(wird nicht gesendet)\nDateiname(n), Pfad nur bei der 1. Datei, durch Leerzeichen "
     "getrennt\nwie Send\nDateiname, wahlweise mit Pfad\nwie Get\n\nx ms Pause\nVerzeichnis, "
     "wahlweise mit Laufwerk, auf dem PC\nRTOS-Kommando ausführen (^A)",
     60, 16, 270, 84, DS_MULTILINE},
    {C::ComboBox, 1042, "", 8, 104, 200, 60, DS_DROPLIST},
};

// The smallest panel: one row with the list and its button, and no options.
const DialogControl kReceiveEn[] = {
    {C::Static, 1119, "", 0, 0, 1, 1, DS_HIDDEN},
    {C::ComboBox, 1043, "", 8, 4, 200, 60, DS_DROPLIST},
    {C::Button, 1065, "&MRU receive", 212, 3, 60, 14, 0},
};
const DialogControl kReceiveDe[] = {
    {C::Static, 1119, "", 0, 0, 1, 1, DS_HIDDEN},
    {C::ComboBox, 1043, "", 8, 4, 200, 60, DS_DROPLIST},
    {C::Button, 1065, "&MRU empfangen", 212, 3, 60, 14, 0},
};

// Takes the array by reference so that N is deduced from it and the count cannot disagree with the
// table. Only the array's address is kept, so the controls must have static storage, as the tables
// above do. The title stays empty. Note the order: the height comes before the optional width
// here, while the template stores the width first.
template <std::size_t N>
constexpr DialogTemplate Make(int nId, short cy, const DialogControl (&controls)[N],
                              short cx = 280) {
    return {nId, "", cx, cy, controls, static_cast<int>(N)};
}

} // namespace

// Where a panel has the 1065 button, its height is that button's lower edge plus 5: here 79 + 14 +
// 5 = 98.
const DialogTemplate kCaptureFileDialogEn = Make(102, 98, kCaptureEn);
const DialogTemplate kCaptureFileDialogDe = Make(102, 98, kCaptureDe);
// 43 + 14 + 5 = 62.
const DialogTemplate kSendFileDialogEn = Make(103, 62, kSendEn);
const DialogTemplate kSendFileDialogDe = Make(103, 62, kSendDe);
const DialogTemplate kLoadFileDialogEn = Make(104, 64, kLoadEn);
const DialogTemplate kLoadFileDialogDe = Make(104, 64, kLoadDe);
// There is no button here. The explanations end at 16 + 84 = 100 and the list starts at 104;
// across, they reach 60 + 220 = 280, which uses up the default width.
const DialogTemplate kExecuteFileDialogEn = Make(105, 122, kExecuteEn);
// The German explanations are longer; their lines must stay beside their commands.
const DialogTemplate kExecuteFileDialogDe = Make(105, 122, kExecuteDe, 336);
// 3 + 14 + 5 = 22. Both languages carry the same id, as the index finds a dialog by id and holds
// the two templates side by side.
const DialogTemplate kReceiveFileDialogEn = Make(106, 22, kReceiveEn);
const DialogTemplate kReceiveFileDialogDe = Make(106, 22, kReceiveDe);
