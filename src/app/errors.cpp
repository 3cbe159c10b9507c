#include "app/errors.h"

#include <cstdio>

#include "app/resources.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "terminal/terminal.h"

std::string FormatErrorText(int nCode, const char* szPrefix) {
    std::string sText(szPrefix ? szPrefix : "Error");
    if (sText.size() > ERROR_TEXT_LEN - 1) sText.resize(ERROR_TEXT_LEN - 1);
    sText += "\n";
    char szMessage[ERROR_TEXT_LEN];
    if (GetSystemErrorMessage(nCode, szMessage, sizeof szMessage)) {
        sText += szMessage;
    } else {
        std::snprintf(szMessage, sizeof szMessage,
                      "FormatMessage: no message text for error 0x%08x (%d).",
                      static_cast<unsigned>(nCode), nCode);
        sText += szMessage;
    }
    if (sText.size() > ERROR_TEXT_LEN - 1) sText.resize(ERROR_TEXT_LEN - 1);
    return sText;
}

void ErrorBox(Terminal* pOwner, int nCode, const char* szPrefix) {
    std::string sText = FormatErrorText(nCode, szPrefix);
    MessageBox(pOwner ? pOwner->hWnd : nullptr, sText.c_str(), nullptr, MB_ICONSTOP);
}

void SystemErrorBox(HWND hOwner, UINT uPrefixId) {
    int nCode = GetLastError();
    char szPrefix[512];
    LoadLocalizedString(uPrefixId, szPrefix, sizeof szPrefix);
    std::string sText = FormatErrorText(nCode, szPrefix);
    MessageBox(hOwner, sText.c_str(), nullptr, MB_ICONSTOP);
}
