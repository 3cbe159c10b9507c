#include "serial/transmit.h"

#include <cstring>

int KsSendData(Terminal* t, const char* pData, int nLen) {
    if (nLen == 0) nLen = static_cast<int>(std::strlen(pData));
    // A windowless terminal (replay tool, tests) hands what it sends to its sink.
    if (t->pfnDataSink) {
        t->pfnDataSink(t, pData, nLen);
        return 1;
    }
    return 0;
}
