// merrowin-traybar: the smallest system tray an X server can have, so that the window
// program's tray icon and its notifications can be pictured under Xvfb (scripts/screenshot).
//
//   merrowin-traybar            (DISPLAY names the server; runs until killed)
//
// It owns the tray selection of screen 0, shows a bar in the bottom right corner and takes in
// every icon that asks to be docked (the XEmbed system tray protocol); nothing more.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

namespace {

constexpr int kIcon = 24;
constexpr int kBarWidth = 120;
constexpr int kBarHeight = 32;
constexpr long kDockRequest = 0;     // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kEmbeddedNotify = 0;  // XEMBED_EMBEDDED_NOTIFY

void SendClientMessage(Display* d, Window to, Window about, Atom type, long mask, long l1, long l2,
                       long l3) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = about;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    XSendEvent(d, to, False, mask, &e);
}

// An icon window may be gone by the time a request about it arrives (its program ended); that
// is no reason for the tray to end as Xlib's default handler would.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "traybar: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreError);
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    const int width = DisplayWidth(d, screen), height = DisplayHeight(d, screen);
    const Window bar = XCreateSimpleWindow(d, root, width - kBarWidth, height - kBarHeight,
                                           kBarWidth, kBarHeight, 0, 0, 0x3c3f41);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    XChangeWindowAttributes(d, bar, CWOverrideRedirect, &attrs);
    XSelectInput(d, bar, SubstructureNotifyMask);
    const Atom selection = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
    const Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
    const Atom manager = XInternAtom(d, "MANAGER", False);
    const Atom orientation = XInternAtom(d, "_NET_SYSTEM_TRAY_ORIENTATION", False);
    const Atom xembed = XInternAtom(d, "_XEMBED", False);
    const long horizontal = 0;
    XChangeProperty(d, bar, orientation, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&horizontal), 1);
    XMapRaised(d, bar);
    XSetSelectionOwner(d, selection, bar, CurrentTime);
    if (XGetSelectionOwner(d, selection) != bar) {
        std::fprintf(stderr, "traybar: another tray owns the selection\n");
        return 1;
    }
    // Clients waiting for a tray learn about it from this announcement.
    SendClientMessage(d, root, root, manager, StructureNotifyMask, static_cast<long>(selection),
                      static_cast<long>(bar), 0);
    XFlush(d);
    std::printf("ready\n");
    std::fflush(stdout);

    int docked = 0;
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != ClientMessage || e.xclient.message_type != opcode ||
            e.xclient.data.l[1] != kDockRequest)
            continue;
        const Window icon = static_cast<Window>(e.xclient.data.l[2]);
        XReparentWindow(d, icon, bar, kBarWidth - (++docked) * (kIcon + 4),
                        (kBarHeight - kIcon) / 2);
        XResizeWindow(d, icon, kIcon, kIcon);
        SendClientMessage(d, icon, icon, xembed, NoEventMask, kEmbeddedNotify, 0,
                          static_cast<long>(bar));
        XMapRaised(d, icon);
        XFlush(d);
    }
}
