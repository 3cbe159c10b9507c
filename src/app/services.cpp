#include "app/services.h"

#include <string>

#include "app/app.h"
#include "app/menu_state.h"
#include "app/resources.h"
#include "platform/clipboard.h"
#include "platform/font_dialog.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "serial/com_port.h"
#include "target/operating_command.h"
#include "terminal/capture.h"
#include "terminal/clipboard.h"
#include "terminal/font.h"
#include "terminal/terminal_services.h"

namespace {

// A long paste goes to the target as a Send of its temporary file, with shell commands.
void StartPasteSend(Terminal* t) {
    FileSelection sel;
    std::string sPath = t->szPasteFile;
    std::size_t nSlash = sPath.rfind('/');
    sel.sDirectory = nSlash == std::string::npos ? "" : sPath.substr(0, nSlash + 1);
    sel.names.push_back(nSlash == std::string::npos ? sPath : sPath.substr(nSlash + 1));
    sel.bTemporary = true;
    if (!KsStartOperation(t, CMD_SEND, &sel, nullptr)) DeletePasteFile(t);
}

// The fixed-pitch font dialog with the cursor options, the text colour and the number of
// scrollback lines. The options are taken over on OK only when the block names its terminal.
int ChooseFontDialog(CHOOSEFONT* pcf) {
    std::string sSteady = LocalizedString(65100), sBlock = LocalizedString(65101);
    std::string sColor = LocalizedString(65102), sScrollback = LocalizedString(65610);
    bool bSteady = pcf->bCursorSteady, bBlock = pcf->bCursorBlock;
    int nScrollbackRows = pcf->nScrollbackRows;
    COLORREF crText = pcf->rgbColors;
    FontDialogRequest request;
    request.hOwner = pcf->hwndOwner;
    request.plf = pcf->lpLogFont;
    request.szCheck1 = sSteady.c_str();
    request.szCheck2 = sBlock.c_str();
    request.pbCheck1 = &bSteady;
    request.pbCheck2 = &bBlock;
    request.pcrText = &crText;
    request.szColorButton = sColor.c_str();
    request.szNumberLabel = sScrollback.c_str();
    request.pnNumber = &nScrollbackRows;
    request.nNumberMin = SCROLLBACK_ROWS_MIN;
    request.nNumberMax = SCROLLBACK_ROWS_MAX;
    if (!ChooseFixedFont(request)) return 0;
    pcf->rgbColors = crText;
    if (!pcf->lCustData) {
        StringBox(nullptr, 62026, nullptr, MB_ICONEXCLAMATION);
        return 1;
    }
    pcf->bCursorSteady = bSteady;
    pcf->bCursorBlock = bBlock;
    pcf->nScrollbackRows = nScrollbackRows;
    return 1;
}

// "&Paste" follows the clipboard while a terminal has the focus.
void ClipboardChanged() {
    HWND hActive = hMdiClient
                       ? reinterpret_cast<HWND>(SendMessage(hMdiClient, WM_MDIGETACTIVE, 0, 0))
                       : nullptr;
    if (Terminal* t = hActive ? TerminalOfWindow(hActive) : nullptr) UpdateMarkingMenus(t);
}

} // namespace

void InstallTerminalServices() {
    SetClipboardChangeHandler(ClipboardChanged);
    terminalServices.pfnChooseFontDialog = ChooseFontDialog;
    terminalServices.pfnStartOperating = StartPasteSend;
    terminalServices.pfnSetBreak = KsSetBreak;
    engineLinkOps.pfnResetPort = KsEngineResetPort;
    engineLinkOps.pfnReleaseXoff = KsReleaseXoff;
    terminalServices.pfnCaptureFromMru = CaptureFromMru;
    terminalServices.pfnChooseFontDialog = ChooseFontDialog;
}
