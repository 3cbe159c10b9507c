#include "app/services.h"

#include <string>

#include "app/app.h"
#include "app/resources.h"
#include "platform/font_dialog.h"
#include "serial/com_port.h"
#include "target/operating_command.h"
#include "terminal/capture.h"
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
    KsStartOperation(t, CMD_SEND, &sel, nullptr);
}

// The fixed-font dialog for the font command: the two cursor options and the number of
// scrollback lines.
int ChooseFontDialog(CHOOSEFONT* pcf) {
    char szSteady[64], szBlock[64], szScrollback[64];
    LoadLocalizedString(65608, szSteady, sizeof szSteady);
    LoadLocalizedString(65609, szBlock, sizeof szBlock);
    LoadLocalizedString(65610, szScrollback, sizeof szScrollback);
    FontDialogRequest request;
    request.hOwner = pcf->hwndOwner;
    request.plf = pcf->lpLogFont;
    request.szCheck1 = szSteady;
    request.szCheck2 = szBlock;
    request.pbCheck1 = &pcf->bCursorSteady;
    request.pbCheck2 = &pcf->bCursorBlock;
    request.szNumberLabel = szScrollback;
    request.pnNumber = &pcf->nScrollbackRows;
    request.nNumberMin = SCROLLBACK_ROWS_MIN;
    request.nNumberMax = SCROLLBACK_ROWS_MAX;
    return ChooseFixedFont(request);
}

} // namespace

void InstallTerminalServices() {
    terminalServices.pfnStartOperating = StartPasteSend;
    terminalServices.pfnSetBreak = KsSetBreak;
    engineLinkOps.pfnResetPort = KsEngineResetPort;
    engineLinkOps.pfnReleaseXoff = KsReleaseXoff;
    terminalServices.pfnCaptureFromMru = CaptureFromMru;
    terminalServices.pfnChooseFontDialog = ChooseFontDialog;
}
