// The news box: this program's release history.
#pragma once

#include "platform/wintypes.h"

void ShowNews(HWND hOwner);
