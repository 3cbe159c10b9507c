/*
 * Lists the system's serial ports, tests a single name, and reports ports that come and go, all
 * through libudev. Listing and testing share one filter, which wants a device node, a parent with
 * a driver and, for 8250 ports, a known UART type. The monitor applies that filter to arrivals. It
 * ties a udev netlink socket to a Qt notifier, whose handler turns each relevant event into posted
 * window messages until the monitor is stopped.
 */
#include "platform/port_enum.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <libudev.h>
#include <linux/serial.h>
#include <new>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/serial_port.h"
#include "platform/window.h"

namespace {

// Unix98 pseudo-terminal slaves: virtual null-modem lines, serial devices without a
// driver node in sysfs.
constexpr unsigned PTY_SLAVE_MAJOR_FIRST = 136;
constexpr unsigned PTY_SLAVE_MAJOR_LAST = 143;

// Looks at the device itself and up to three ancestors. Parent pointers belong to the child device
// in libudev, so they are not released here.
bool HasDriverName(udev_device* pDevice, bool (*pfnMatch)(const char*)) {
    for (int i = 0; pDevice && i < 4; ++i, pDevice = udev_device_get_parent(pDevice)) {
        const char* szDriver = udev_device_get_driver(pDevice);
        if (szDriver && pfnMatch(szDriver)) return true;
    }
    return false;
}

// The bare name must match whole, so that a driver called "usbserial" is not taken for an 8250
// one.
bool Is8250Driver(const char* szDriver) {
    return std::strstr(szDriver, "8250") || std::strcmp(szDriver, "serial") == 0;
}

// An 8250 driver registers a fixed number of ports whether a UART sits behind them or not;
// only those whose UART type it found are real. The type is the one TIOCGSERIAL reports,
// read from sysfs: opening the port to ask would pulse DTR, which resets some targets.
bool UartTypeKnown(udev_device* pDevice) {
    // A device without this attribute counts as known, while "0" is PORT_UNKNOWN and drops the
    // port.
    const char* szType = udev_device_get_sysattr_value(pDevice, "type");
    return !szType || std::strtol(szType, nullptr, 10) != PORT_UNKNOWN;
}

// A tty device with a driver behind it (virtual consoles and the like have none).
bool IsSerialTty(udev_device* pDevice) {
    const char* szNode = udev_device_get_devnode(pDevice);
    udev_device* pParent = udev_device_get_parent(pDevice);
    if (!szNode || !pParent || !udev_device_get_driver(pParent)) return false;
    return !HasDriverName(pDevice, Is8250Driver) || UartTypeKnown(pDevice);
}

// "/dev/ttyS0" becomes "ttyS0", but "/dev/pts/3" stays whole because a further slash follows the
// prefix.
std::string PortNameOfNode(const char* szNode) {
    const char* szRest = std::strncmp(szNode, "/dev/", 5) == 0 ? szNode + 5 : nullptr;
    if (szRest && !std::strchr(szRest, '/')) return szRest;
    return szNode;
}

} // namespace

bool EnumerateSerialPorts(std::vector<std::string>* pNames) {
    pNames->clear();
    udev* pUdev = udev_new();
    if (!pUdev) return false;
    udev_enumerate* pEnum = udev_enumerate_new(pUdev);
    // The chain stops at the first failure, so a null enumerator is never passed on, and the list
    // stays empty when false is returned.
    bool bOk = pEnum && udev_enumerate_add_match_subsystem(pEnum, "tty") >= 0 &&
               udev_enumerate_scan_devices(pEnum) >= 0;
    if (bOk) {
        udev_list_entry* pEntry;
        udev_list_entry_foreach(pEntry, udev_enumerate_get_list_entry(pEnum)) {
            udev_device* pDevice =
                udev_device_new_from_syspath(pUdev, udev_list_entry_get_name(pEntry));
            // A device can disappear between the scan and this lookup; it is skipped without
            // failing the whole listing.
            if (!pDevice) continue;
            if (IsSerialTty(pDevice))
                pNames->push_back(PortNameOfNode(udev_device_get_devnode(pDevice)));
            udev_device_unref(pDevice);
        }
    }
    if (pEnum) udev_enumerate_unref(pEnum);
    udev_unref(pUdev);
    return bOk;
}

bool IsSerialPortDevice(const char* szName) {
    char szPath[4096];
    struct stat st {};
    // stat follows symbolic links, so a link to a port is judged by the device it points to.
    if (!PortDevicePath(szName, szPath, sizeof szPath) || stat(szPath, &st) < 0 ||
        !S_ISCHR(st.st_mode))
        return false;
    unsigned nMajor = major(st.st_rdev);
    // Decided before udev is asked, since pseudo-terminals would not pass the driver test.
    if (nMajor >= PTY_SLAVE_MAJOR_FIRST && nMajor <= PTY_SLAVE_MAJOR_LAST) return true;
    udev* pUdev = udev_new();
    if (!pUdev) return false;
    udev_device* pDevice = udev_device_new_from_devnum(pUdev, 'c', st.st_rdev);
    // The string belongs to pDevice, so it has to be compared before the device is released.
    const char* szSubsystem = pDevice ? udev_device_get_subsystem(pDevice) : nullptr;
    bool bSerial = szSubsystem && std::strcmp(szSubsystem, "tty") == 0 && IsSerialTty(pDevice);
    if (pDevice) udev_device_unref(pDevice);
    udev_unref(pUdev);
    return bSerial;
}

// Owns the udev references and the notifier; hWnd is just the target of the messages.
struct KsPortMonitorTag {
    udev* pUdev = nullptr;
    udev_monitor* pMonitor = nullptr;
    QSocketNotifier* pNotifier = nullptr;
    HWND hWnd = nullptr;
};

namespace {

void ReceivePortEvent(HPORTMONITOR p) {
    udev_device* pDevice = udev_monitor_receive_device(p->pMonitor);
    if (!pDevice) return;
    const char* szAction = udev_device_get_action(pDevice);
    WPARAM wEvent = 0;
    // An arrival is filtered, but a removal is not, because the driver and attributes can no
    // longer be relied on once the device is gone. Other actions leave wEvent at 0 and post
    // nothing.
    if (szAction && std::strcmp(szAction, "add") == 0 && IsSerialTty(pDevice))
        wEvent = DBT_DEVICEARRIVAL;
    else if (szAction && std::strcmp(szAction, "remove") == 0)
        wEvent = DBT_DEVICEREMOVECOMPLETE;
    udev_device_unref(pDevice);
    if (!wEvent) return;
    PostMessage(p->hWnd, WM_DEVICECHANGE, wEvent, DBT_DEVTYP_PORT);
    PostMessage(p->hWnd, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
}

} // namespace

HPORTMONITOR StartPortMonitor(HWND hWnd) {
    auto* p = new (std::nothrow) KsPortMonitorTag;
    if (!p) {
        errno = ENOMEM;
        return nullptr;
    }
    p->hWnd = hWnd;
    p->pUdev = udev_new();
    // The "udev" source delivers events after udev has processed its rules, not straight from the
    // kernel.
    if (p->pUdev) p->pMonitor = udev_monitor_new_from_netlink(p->pUdev, "udev");
    // The subsystem filter has to be set before receiving is enabled, which is when libudev
    // installs it on the socket. A null monitor here also covers a failed udev_new.
    if (!p->pMonitor ||
        udev_monitor_filter_add_match_subsystem_devtype(p->pMonitor, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(p->pMonitor) < 0) {
        // Saved before the cleanup, which may change errno; ENODEV stands in when no cause was
        // set.
        int nError = errno ? errno : ENODEV;
        StopPortMonitor(p);
        errno = nError;
        return nullptr;
    }
    p->pNotifier = new QSocketNotifier(udev_monitor_get_fd(p->pMonitor), QSocketNotifier::Read);
    // The lambda holds a plain pointer, so the notifier must not outlive p.
    QObject::connect(p->pNotifier, &QSocketNotifier::activated, [p] { ReceivePortEvent(p); });
    return p;
}

void StopPortMonitor(HPORTMONITOR hMonitor) {
    if (!hMonitor) return;
    // The notifier goes first: it watches the monitor's descriptor and its handler uses this
    // structure. The null checks let StartPortMonitor call this on a half-built monitor.
    delete hMonitor->pNotifier;
    if (hMonitor->pMonitor) udev_monitor_unref(hMonitor->pMonitor);
    if (hMonitor->pUdev) udev_unref(hMonitor->pUdev);
    delete hMonitor;
}
