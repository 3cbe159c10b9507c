// A frame window that records every socket message it receives, for the socket tests.
#pragma once

#include <functional>
#include <vector>

#include "platform/socket.h"
#include "platform/wintypes.h"

struct SocketMessage {
    UINT uMsg;
    SOCKET s;
    int nEvent;
    int nError;
};

class NetTestWindow {
  public:
    NetTestWindow();
    ~NetTestWindow();
    HWND hWnd() const { return m_hWnd; }
    // The messages received so far for one socket, in order.
    std::vector<SocketMessage> For(SOCKET s) const;
    std::vector<int> EventsOf(SOCKET s) const;
    // Pumps messages until the condition holds; false when it never does (a hang guard,
    // not a timing check).
    bool PumpUntil(const std::function<bool()>& fnDone);
    // Pumps a while so that a message that should not come would have had its chance.
    void PumpIdle();

  private:
    HWND m_hWnd = nullptr;
};

constexpr UINT WM_TEST_SOCKET = WM_APP + 500;
constexpr UINT WM_TEST_LISTENER = WM_APP + 501;
constexpr UINT WM_TEST_LOOKUP = WM_APP + 502;

// All messages any test window received.
extern std::vector<SocketMessage> g_socketMessages;

SOCKADDR_IN LoopbackAddress(std::uint16_t nPort);
// A listening socket on 127.0.0.1 with a free port.
SOCKET MakeListener(std::uint16_t* pnPort, int nBacklog = 4);
