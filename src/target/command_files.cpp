/*
 * Copies the terminal's confirmed selection and options into a FileSelection and hands it to the
 * command engine, or for Execute runs the first named file without collecting options.
 */
#include "target/command_files.h"

#include <cstring>

#include "target/command_executor.h"
#include "target/file_transfer.h"
#include "target/operating_command.h"

void StartOperatingCommand(Terminal* t) {
    FileSelection sel;
    sel.sDirectory = t->szSelectionDir;
    // The names are 0-separated and end with an empty one; nNextEntry skips the folder part in
    // front of them.
    for (const char* p = t->szFileNames + t->nNextEntry; *p && p < t->szFileNames + FILE_LIST_LEN;
         p += std::strlen(p) + 1)
        sel.names.emplace_back(p);
    if (t->nCommand == CMD_EXECUTE) {
        if (!sel.names.empty()) KsExecuteCommandFile(t, (sel.sDirectory + sel.names[0]).c_str());
        return;
    }
    sel.bRawSend = t->bSendRaw;
    sel.bSendEof = t->bSendEof;
    sel.bKeepSendingOnRx = t->bKeepSendingOnRx;
    sel.bLoadX = t->bLoadX;
    sel.sSendDir = t->szSendDir;
    sel.sLoadAddress = t->szLoadAddress;
    sel.sLoadParas = t->szLoadParas;
    if (t->nCommand == CMD_RECEIVE && !sel.names.empty()) {
        sel.sLocalPath = sel.sDirectory + sel.names[0];
        sel.sFileTitle = sel.names[0];
    }
    KsStartOperation(t, t->nCommand, &sel, nullptr);
}
