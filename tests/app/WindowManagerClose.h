#pragma once

namespace quillbay::test {

// Asks the window to close as a window manager does on its close button: a WM_PROTOCOLS client
// message carrying WM_DELETE_WINDOW, sent to the window on that X display. Answers whether the
// display could be opened.
bool requestWindowClose(const char* display, unsigned long window);

} // namespace quillbay::test
