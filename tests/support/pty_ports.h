// Serial lines for tests that open terminal windows: the slaves of pty pairs stand in for
// COM1 to COM9 through section "Ports" of the settings file, and the watcher thread that
// serves them runs while the object lives (destroy it after the terminal windows).
#pragma once

#include <fstream>
#include <string>

#include "platform/pty_pair.h"
#include "serial/watcher.h"

class PtyPorts {
  public:
    PtyPorts() {
        bOwnWatcher = !hWatchThread && StartWatcher();
        for (PtyPair& p : ptys)
            OpenPtyPair(&p);
    }
    ~PtyPorts() {
        for (PtyPair& p : ptys)
            ClosePtyMaster(&p);
        if (bOwnWatcher) StopWatcher();
    }
    PtyPorts(const PtyPorts&) = delete;
    PtyPorts& operator=(const PtyPorts&) = delete;

    // The section that maps the ports, to be part of a settings file's text.
    std::string Section() const {
        std::string s = "[Ports]\n";
        for (int i = 0; i < 9; ++i)
            s += "COM" + std::to_string(i + 1) + "=" + ptys[i].szSlavePath + "\n";
        return s;
    }
    void AppendTo(const char* szFile) const { std::ofstream(szFile, std::ios::app) << Section(); }

    PtyPair ptys[9];
    bool bOwnWatcher = false;
};
