// Serial devices of the system from udev: the tty devices that have a driver (a port of
// the 8250 family only when its UART type is known), and a monitor that tells a window when
// such devices arrive or go.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// Port names (the device node below /dev, or its path when it lies deeper) of every serial
// device; false when udev cannot be asked.
bool EnumerateSerialPorts(std::vector<std::string>* pNames);
// Whether a port name (as the serial service maps it) is a serial device of the system.
bool IsSerialPortDevice(const char* szName);

struct KsPortMonitorTag;
using HPORTMONITOR = KsPortMonitorTag*;
// Watches udev for tty devices coming and going and posts WM_DEVICECHANGE to hWnd: wParam
// DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE with lParam DBT_DEVTYP_PORT, then
// DBT_DEVNODES_CHANGED with lParam 0. Runs on the main thread's message loop. Null when
// udev cannot be watched (errno set).
HPORTMONITOR StartPortMonitor(HWND hWnd);
void StopPortMonitor(HPORTMONITOR hMonitor);
