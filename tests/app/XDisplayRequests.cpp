// Kept apart: Xlib's macros (None, Status, Bool) clash with other headers.
#include "XDisplayRequests.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quillbay::test {

bool requestWindowClose(const char* display, unsigned long window) {
    Display* x = XOpenDisplay(display);
    if (!x)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    // Format 32 means that the data is read as the longs in data.l, which hold the atom and the
    // time.
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected. XSendEvent only queues the request; the flush
    // sends it out.
    XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
    XCloseDisplay(x);
    return true;
}

bool displayAccepts(const char* display) {
    Display* x = XOpenDisplay(display);
    if (!x)
        return false;
    XCloseDisplay(x);
    return true;
}

bool primarySelectionOwned(const char* display) {
    Display* x = XOpenDisplay(display);
    if (!x)
        return false;
    // None is the answer when the selection has no owner.
    const bool owned = XGetSelectionOwner(x, XA_PRIMARY) != None;
    XCloseDisplay(x);
    return owned;
}

} // namespace quillbay::test
