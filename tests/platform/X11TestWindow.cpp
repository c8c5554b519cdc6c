// A small X client for the x11 tests: one top-level window with the WM_CLASS given on the command line,
// _NET_WM_PID and WM_CLIENT_MACHINE set as a well-behaved client sets them. It runs until it is killed.
//   orvane_x11_test_window <instance> <class>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <instance> <class>\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 240, 120, 0, 0, WhitePixel(display, 0));

    std::string instance = argv[1], className = argv[2];
    XClassHint hint{instance.data(), className.data()};
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    char title[] = "orvane test window";
    char* titles[] = {title};
    XTextProperty name{};
    XStringListToTextProperty(titles, 1, &name);
    // Also sets WM_CLIENT_MACHINE to this host's name.
    XSetWMProperties(display, window, &name, &name, argv, argc, nullptr, &hints, &hint);
    XFree(name.value);
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
