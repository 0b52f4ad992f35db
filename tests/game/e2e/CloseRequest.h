#pragma once
// Kept apart from the tests: Xlib's macros clash with GoogleTest's names.

// Sends what a window manager sends when the close button is pressed (WM_DELETE_WINDOW).
bool SendCloseRequest(unsigned long window);
