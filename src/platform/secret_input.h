// Reading a secret line from standard input: from a terminal without echo, otherwise as
// it comes (a pipe, a file).
#pragma once

#include <cstddef>

// True when standard input is a terminal.
bool InputIsTerminal();
// Reads one line (without its line end) into szBuf. On a terminal the prompt goes to
// standard error, echo is off and Ctrl+C cancels. False at end of input before any text,
// on a read error, on cancel (ECANCELED) and for a line that does not fit (EMSGSIZE; the
// rest of it is read and dropped); the buffer is wiped then.
bool ReadSecretLine(const char* szPrompt, char* szBuf, std::size_t cbBuf, std::size_t* pnLen);
