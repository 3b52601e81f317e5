// vorna-cover X Y W H COLOUR LIKE: another client's window over the screen,
// as a message box or a terminal window would be, with no window manager
// between. Maps a window of one colour (a pixel value) at X,Y, in the visual
// and colormap of the window LIKE, prints "mapped" once it is on the screen,
// and unmaps it and prints "unmapped" when its standard input ends. The same
// visual as the window below keeps xwd's image of that window in its own
// depth (over a window of another visual, xwd composites to 24 bits).
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: vorna-cover X Y W H COLOUR LIKE\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "vorna-cover: cannot open display\n");
        return 2;
    }
    const auto arg = [&](int i) { return std::strtol(argv[i], nullptr, 0); };
    XWindowAttributes like;
    if (!XGetWindowAttributes(d, static_cast<Window>(std::strtoul(argv[6], nullptr, 0)), &like)) {
        std::fprintf(stderr, "vorna-cover: no window %s\n", argv[6]);
        return 2;
    }
    XSetWindowAttributes a = {};
    a.background_pixel = static_cast<unsigned long>(arg(5));
    a.border_pixel = 0;
    a.colormap = like.colormap;
    a.event_mask = ExposureMask;
    const Window w = XCreateWindow(d, DefaultRootWindow(d), static_cast<int>(arg(1)), static_cast<int>(arg(2)),
                                   static_cast<unsigned>(arg(3)), static_cast<unsigned>(arg(4)), 0, like.depth,
                                   InputOutput, like.visual, CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &a);
    XMapRaised(d, w);
    // The server paints the background before it reports the exposure.
    XEvent e;
    do XNextEvent(d, &e);
    while (e.type != Expose);
    XSync(d, False);
    std::puts("mapped");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    XUnmapWindow(d, w);
    XSync(d, False);
    std::puts("unmapped");
    XCloseDisplay(d);
    return 0;
}
