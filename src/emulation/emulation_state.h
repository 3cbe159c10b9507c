// The emulation state of one terminal, shared by the three emulations. It lives in the
// Terminal record; KsResetEmulation returns it to the ground state.
#pragma once

#include <cstdint>

// EmulationKind values; any other value makes the dispatcher ignore every received byte.
constexpr int EMUL_TELEVIDEO = 0;
constexpr int EMUL_WSA = 1;
constexpr int EMUL_TELERAY = 2;

constexpr int CSI_MAX_PARAMS = 10;

struct EmulationState {
    int nEscState = 0;            // 0 is the ground state of every emulation
    int nCurAttr = 0;             // cell attribute bits given to each printed character
    int nSavedAttr = 0;           // saved by the WSA save-cursor sequence
    int nCharSet = 0;             // 0 ASCII, 1 German, 2 line graphics, 3 block graphics
    int nSavedCharSet = 0;        // restored when Televideo graphics mode ends
    int nPendingRow = 0;          // row byte of a cursor address minus 0x20; may be negative
    std::uint32_t dwLastBeep = 0; // coarse clock at the last bell
    int nSavedCol = 0;
    int nSavedRow = 0;
    // WSA CSI parser: numbers completed by ';', and the one being typed (modulo 256).
    std::uint8_t abParams[CSI_MAX_PARAMS] = {};
    std::uint8_t nParamCount = 0;
    std::uint8_t nCurNumber = 0;
    int bPrivate = 0; // '?' seen inside the sequence
};
