// The mouse over a terminal window: pressing and dragging to mark text (with the mouse
// captured and the auto-scroll tick running), double click on a word, the context menus,
// the wheel, and the middle click that pastes the X11 PRIMARY selection.
#pragma once

#include "platform/wintypes.h"
#include "terminal/terminal.h"

constexpr UINT IDM_MARKED_NUMBER = 40019;
constexpr int CMD_PROTOCOL = 143;
constexpr int CMD_PROTOCOL_OFF = 144;

// WM_LBUTTONDOWN (and a move with the button down but no press seen): drops a marking and
// remembers the cell of the press; a press on the capture field of the status bar
// switches capture.
LRESULT MouseButtonDown(Terminal* t, POINT pt);
// WM_LBUTTONUP and the loss of the focus: ends a drag.
LRESULT MouseButtonUp(Terminal* t);
// A pending press becomes a one-cell marking that follows the mouse.
void StartMouseMarking(Terminal* t);
LRESULT MouseMove(Terminal* t, POINT pt, WPARAM wKeys);
LRESULT MouseDoubleClick(Terminal* t, POINT pt);
// WM_RBUTTONDOWN: the context menu; false while dragging (default processing).
bool MouseContextMenu(Terminal* t, POINT pt);
// WM_MOUSEWHEEL with the signed wheel delta.
void MouseWheel(Terminal* t, int nDelta);
// Tick bit 2 while the mouse is captured: scrolls the view when the mouse is above or
// below the text area and extends the marking.
void MarkingAutoScroll(Terminal* t);
// The label of item 40019 for a one-row marking of digits ("0042" gives "42"), empty for
// other text; false when the marking does not serve as an argument.
bool MarkedNumberLabel(Terminal* t, char* szLabel, int cbLabel);
