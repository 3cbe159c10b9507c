#include "app/menu_state.h"

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "platform/menu.h"

char szSelectedPort[80];

int PortNameOfMenuItem(int nId, char* szBuf, std::size_t cbBuf) {
    if (cbBuf == 0) return 0;
    szBuf[0] = 0;
    const char* szSource = nullptr;
    char szItem[256];
    if (nId == 40016) {
        szSource = szDefaultModemPort;
    } else if (nId == 40017) {
        szSource = szSelectedPort;
    } else {
        HMENU hMenu = hMenuTerminal ? hMenuTerminal : hMenuFrame;
        if (!hMenu ||
            GetMenuString(hMenu, static_cast<UINT>(nId), szItem, sizeof szItem, MF_BYCOMMAND) < 0)
            return 0;
        if (char* p = std::strchr(szItem, '&')) std::memmove(p, p + 1, std::strlen(p));
        szSource = szItem;
    }
    std::snprintf(szBuf, cbBuf, "%s", szSource);
    return szBuf[0] != 0;
}
