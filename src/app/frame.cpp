#include "app/frame.h"

#include "app/app.h"
#include "platform/window.h"

LRESULT KsFrameProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CREATE:
        SetWindowText(hWnd, szAppTitle);
        hMdiClient = CreateMdiClient(hWnd);
        return hMdiClient ? 0 : -1;
    case WM_COMMAND:
        if (LOWORD(wParam) == 119) {
            SendMessage(hWnd, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        hFrame = nullptr;
        hMdiClient = nullptr;
        return 0;
    default: break;
    }
    return DefFrameProc(hWnd, hMdiClient, uMsg, wParam, lParam);
}
