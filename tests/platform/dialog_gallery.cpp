// Pictures of every resource dialog in English and German as the platform lays them out,
// with the fields filled the way a user sees them while typing:
//   dialog_gallery OUTDIR   writes OUTDIR/dialog-<id>-<en|de>.png
#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QDialog>
#include <QPixmap>

#include "platform/dialog.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "resources/resources.h"

namespace {

struct Sample {
    int nDialog;
    int nControl;
    const char* szText;
};

// What the dialog procedures and a typing user put into the fields.
const Sample kSamples[] = {
    {500, 500, "orvex-target.example.net"},
    {500, 510, "23"},
    {500, 520, "tvi925"},
    {104, 1027, "1000"},
    {104, 1028, "-p 4"},
    {103, 1037, "/H0/SRC"},
    {110, 1050, "RS232-Handshake"},
    {110, 1051, "Handshake"},
    {121, 1074, "orvex-target.example.net (192.168.17.4)"},
    {121, 1075, "Connection reset by peer"},
    {122, 1077, "/dev/ttyUSB0"},
    {126, 1062, "Kestrel 0.1.0"},
    {126, 1065, "https://kestrel.example.org/download"},
    {126, 1066, "kestrel@example.org"},
    {127, 1021, "2"},
    {128, 400, "19200"},
    {128, 1034, "4"},
    {129, 1001, "4001"},
    {123, 1120, "ATZ"},
    {120, 1068, "A newer version of Kestrel is on the update server.\n\nNext >> downloads it."},
    {120, 1070, "Connecting to the update server ..."},
};

// GalleryProc isn't told which template it serves, so Shoot stores the id here before it creates
// the dialog; WM_INITDIALOG arrives during creation and reads it.
int g_nDialog = 0;

std::intptr_t GalleryProc(HWND hDlg, UINT uMsg, WPARAM, LPARAM) {
    if (uMsg != WM_INITDIALOG) return 0;
    // A dialog with no entry in the table keeps its template texts; dialog 500 gets three fields
    // filled, dialog 122 one.
    for (const Sample& s : kSamples)
        if (s.nDialog == g_nDialog) SetDlgItemText(hDlg, s.nControl, s.szText);
    return 1;
}

// Creates the dialog without owner, saves a grab of its widget and destroys it again. Returns
// false when there is no widget or the picture can't be saved.
bool Shoot(const DialogTemplate* pTemplate, const std::string& sPath) {
    g_nDialog = pTemplate->nId;
    HWND hDlg = CreateDialogParam(pTemplate, nullptr, GalleryProc, 0);
    QWidget* pDialog = WidgetOfWindow(hDlg);
    if (!pDialog) return false;
    pDialog->activateWindow();
    // Handling one event can post another, such as a layout request after a text change, so
    // several rounds run before the grab.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    bool bSaved = pDialog->grab().save(QString::fromStdString(sPath));
    DestroyWindow(hDlg);
    std::printf("%s %s\n", bSaved ? "wrote" : "could not write", sPath.c_str());
    return bSaved;
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 means no output directory or no platform; 1 means that at least one picture
    // failed.
    if (argc < 2 || !PlatformInit(argc, argv)) return 2;
    std::string sDir = argv[1];
    bool bOk = true;
    for (const DialogResource& d : DialogResources()) {
        std::string sBase = sDir + "/dialog-" + std::to_string(d.nId);
        // The &= doesn't short-circuit, so a failed picture is remembered while the remaining ones
        // are still taken.
        bOk &= Shoot(d.pEnglish, sBase + "-en.png");
        bOk &= Shoot(d.pGerman, sBase + "-de.png");
    }
    PlatformShutdown();
    return bOk ? 0 : 1;
}
