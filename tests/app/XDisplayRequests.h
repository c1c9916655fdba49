#pragma once

namespace quillbay::test {

// Asks the window to close as a window manager does on its close button: a WM_PROTOCOLS client
// message carrying WM_DELETE_WINDOW, sent to the window on that X display. Answers whether the
// display could be opened.
bool requestWindowClose(const char* display, unsigned long window);

// Whether a client can connect to that X display now.
bool displayAccepts(const char* display);

// Whether a client owns the PRIMARY selection on that X display (a client takes it when text
// is selected in it).
bool primarySelectionOwned(const char* display);

} // namespace quillbay::test
