// Kept apart from every JUCE header: Xlib's macros (None, Status, Bool …)
// clash with names in the framework.

#include "XAtoms.h"

#include <X11/Xlib.h>

namespace vorngui {

namespace {

// One connection for the life of the process: a server whose last client
// leaves resets and forgets every atom made since it started.
Display* connection()
{
    static Display* display = XOpenDisplay (nullptr);
    return display;
}

} // namespace

bool displayOpens()
{
    return connection() != nullptr;
}

bool internWindowManagerAtoms()
{
    // The framework looks these up without creating them and then uses them;
    // on a server with no window manager they do not exist yet, and the first
    // window dies with a BadAtom error.
    static const char* const names[] = {
        "WM_PROTOCOLS",
        "WM_DELETE_WINDOW",
        "WM_TAKE_FOCUS",
        "WM_CHANGE_STATE",
        "WM_STATE",
        "_NET_WM_PING",
        "_NET_WM_STATE",
        "_NET_WM_STATE_HIDDEN",
        "_NET_WM_STATE_ABOVE",
        "_NET_WM_STATE_FULLSCREEN",
        "_NET_WM_STATE_SKIP_TASKBAR",
        "_NET_WM_STATE_MAXIMIZED_HORZ",
        "_NET_WM_STATE_MAXIMIZED_VERT",
        "_NET_WM_WINDOW_TYPE",
        "_NET_WM_WINDOW_TYPE_NORMAL",
        "_NET_WM_WINDOW_TYPE_COMBO",
        "_NET_WM_WINDOW_TYPE_DIALOG",
        "_NET_WM_WINDOW_TYPE_POPUP_MENU",
        "_NET_WM_WINDOW_TYPE_TOOLTIP",
        "_NET_WM_ALLOWED_ACTIONS",
        "_NET_WM_ACTION_CLOSE",
        "_NET_WM_ACTION_MINIMIZE",
        "_NET_WM_ACTION_RESIZE",
        "_NET_WM_ACTION_FULLSCREEN",
        "_NET_FRAME_EXTENTS",
        "_NET_WORKAREA",
        "_NET_ACTIVE_WINDOW",
        "_NET_WM_PID",
        "_NET_WM_USER_TIME",
        "_NET_WM_ICON",
        "_MOTIF_WM_HINTS",
        "_WIN_HINTS",
        "KWM_WIN_DECORATION",
        "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
    };

    Display* display = connection();
    if (display == nullptr)
        return false;
    for (const char* name : names)
        XInternAtom (display, name, False);
    XSync (display, False);
    return true;
}

} // namespace vorngui
