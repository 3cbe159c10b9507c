// MRU text in: every way the file dialogs read an entry must stay inside its buffers, and a
// selection made from it must point at a name inside the list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/msgbox.h"
#include "target/file_dialogs.h"
#include "terminal/terminal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cbData) {
    static Terminal* t = [] {
        SetMessageBoxHook([](const MessageBoxCall&) { return IDOK; });
        return AllocTerminal(nullptr);
    }();
    if (!t) std::abort();
    std::string sText(reinterpret_cast<const char*>(pData), cbData);
    const char* szMru = sText.c_str(); // an entry ends at its first 0, as stored ones do

    char szList[FILE_LIST_LEN];
    int nOffset = -1;
    if (MruToSelection(szList, sizeof szList, &nOffset, szMru) &&
        (nOffset < 0 || nOffset >= FILE_LIST_LEN))
        std::abort();
    char szPath[MAX_FILE_PATH];
    if (MruEntryPath(szMru, szPath, sizeof szPath) && std::strlen(szPath) >= sizeof szPath)
        std::abort();
    std::snprintf(t->fileKinds[FILE_KIND_SEND].szMru[0], FILE_LIST_LEN, "%s", szMru);
    std::string sFolder, sNames;
    MruPick(t, 1040, 0, &sFolder, &sNames);
    return 0;
}
