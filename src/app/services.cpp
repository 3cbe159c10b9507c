#include "app/services.h"

#include <string>

#include "app/app.h"
#include "platform/font_dialog.h"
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

} // namespace

void InstallTerminalServices() {
    terminalServices.pfnStartOperating = StartPasteSend;
    terminalServices.pfnSetBreak = KsSetBreak;
    engineLinkOps.pfnResetPort = KsEngineResetPort;
    engineLinkOps.pfnReleaseXoff = KsReleaseXoff;
    terminalServices.pfnCaptureFromMru = CaptureFromMru;
}
