// A pseudo-terminal pair as a serial line for tests: the program opens the slave by its
// path like any port, the test talks through the master.
#pragma once

#include <cstddef>

struct PtyPair {
    int fdMaster = -1;
    char szSlavePath[64] = {};
};

// Opens a master (non-blocking) and names its slave; false with the system error set.
bool OpenPtyPair(PtyPair* pPty);
// Closing the master hangs the line up for whoever holds the slave.
void ClosePtyMaster(PtyPair* pPty);
// Non-blocking transfers through the master: the count moved (0 when nothing could be),
// or -1 on an error.
long PtyWrite(PtyPair* pPty, const void* pData, std::size_t cbData);
long PtyRead(PtyPair* pPty, void* pBuf, std::size_t cbBuf);
// Waits until the master can be read (or the slave closed); false on time-out.
bool PtyWaitReadable(PtyPair* pPty, int nMilliseconds);

// The slave's line settings as its holder set them, as far as a pty keeps them: it always
// runs eight data bits without parity, but keeps the other parity flags.
struct PtyLineSettings {
    unsigned nBaud = 0;
    bool bOddParity = false;
    bool bStickParity = false; // mark (odd) or space (even)
    bool bTwoStopBits = false;
    bool bRtsCts = false;
    bool bXonOutput = false;
    bool bXonInput = false;
    bool bParityCheck = false;
    bool bRaw = false; // no echo, no line editing, no output processing
};
bool GetPtyLineSettings(const PtyPair* pPty, PtyLineSettings* pSettings);
