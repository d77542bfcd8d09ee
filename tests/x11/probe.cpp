// kova-x11-probe: what the hack's tests need from the X server besides the hack itself.
//   shot ID|root OUT.ppm   the window's pixels as a binary PPM, each channel as the visual holds
//                          it, moved to the top of its byte (a 5-bit 31 reads 248)
//   window W H [KIND]      a W x H window at the top left of the screen, mapped; prints its id
//                          and keeps it until standard input closes. KIND vroot names it a
//                          virtual root (__SWM_VROOT), as some window managers' desktops do;
//                          argb gives it the 32-bit visual with alpha that compositors offer;
//                          input-only makes it an InputOnly window
//   opaque ID              prints how many of the window's pixels have a bit of its depth
//                          outside the red, green and blue masks (alpha) cleared
//   destroy ID             destroys window ID
//   resize-destroy ID W H  resizes window ID to W x H and destroys it straight after
//   jiggle ID MS           resizes window ID every MS milliseconds, between its size and a
//                          little less, until standard input closes; prints "jiggling" first
//   grab SECONDS           holds the server grabbed for SECONDS, printing "grabbed" once it is
//   close ID               asks window ID to close (WM_DELETE_WINDOW), as a close button does
//   clear-root             paints the root window black
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/select.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

int Usage()
{
    fprintf(stderr, "usage: kova-x11-probe shot ID|root OUT.ppm | "
                    "window W H [vroot|argb|input-only] | opaque ID | destroy ID | "
                    "resize-destroy ID W H | jiggle ID MS | grab SECONDS | close ID | clear-root\n");
    return 2;
}

Window ParseWindow(Display* d, const char* text)
{
    if (strcmp(text, "root") == 0)
        return DefaultRootWindow(d);
    return static_cast<Window>(strtoul(text, nullptr, 0));
}

int Channel(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    int shift = 0, width = 0;
    while (!(mask >> shift & 1))
        ++shift;
    while (mask >> (shift + width) & 1)
        ++width;
    unsigned long v = (pixel & mask) >> shift;
    return static_cast<int>(width >= 8 ? v >> (width - 8) : v << (8 - width));
}

// The whole window as the server holds it, with its attributes; null if it cannot be read.
XImage* WindowImage(Display* d, Window w, XWindowAttributes* a)
{
    if (!XGetWindowAttributes(d, w, a))
        return nullptr;
    return XGetImage(d, w, 0, 0, a->width, a->height, AllPlanes, ZPixmap);
}

int Shot(Display* d, Window w, const char* path)
{
    XWindowAttributes a;
    XImage* image = WindowImage(d, w, &a);
    if (!image)
        return 1;
    std::vector<unsigned char> rgb(static_cast<size_t>(a.width) * a.height * 3);
    unsigned char* out = rgb.data();
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            *out++ = static_cast<unsigned char>(Channel(p, a.visual->red_mask));
            *out++ = static_cast<unsigned char>(Channel(p, a.visual->green_mask));
            *out++ = static_cast<unsigned char>(Channel(p, a.visual->blue_mask));
        }
    XDestroyImage(image);
    FILE* f = fopen(path, "wb");
    if (!f)
        return 1;
    fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
    int ok = fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return fclose(f) == 0 && ok ? 0 : 1;
}

// Pixels with a bit of the window's depth outside its channel masks cleared.
int Opaque(Display* d, Window w)
{
    XWindowAttributes a;
    XImage* image = WindowImage(d, w, &a);
    if (!image)
        return 1;
    unsigned long depthBits = a.depth >= 32 ? 0xffffffffUL : (1UL << a.depth) - 1;
    unsigned long outside = depthBits & ~(a.visual->red_mask | a.visual->green_mask |
                                          a.visual->blue_mask);
    long cleared = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if ((XGetPixel(image, x, y) & outside) != outside)
                ++cleared;
    XDestroyImage(image);
    printf("%ld\n", cleared);
    return 0;
}

int OpenWindow(Display* d, int width, int height, const char* kind)
{
    int s = DefaultScreen(d);
    Window root = RootWindow(d, s);
    XSetWindowAttributes set;
    set.override_redirect = True;
    set.background_pixel = WhitePixel(d, s);
    set.border_pixel = 0;
    Window w;
    if (!strcmp(kind, "argb")) {
        XVisualInfo info;
        if (!XMatchVisualInfo(d, s, 32, TrueColor, &info)) {
            fprintf(stderr, "kova-x11-probe: no 32-bit TrueColor visual\n");
            return 1;
        }
        set.colormap = XCreateColormap(d, root, info.visual, AllocNone);
        set.background_pixel = 0xffffffff;
        w = XCreateWindow(d, root, 0, 0, width, height, 0, 32, InputOutput, info.visual,
                          CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWColormap, &set);
    } else if (!strcmp(kind, "input-only")) {
        w = XCreateWindow(d, root, 0, 0, width, height, 0, 0, InputOnly, CopyFromParent,
                          CWOverrideRedirect, &set);
    } else {
        w = XCreateWindow(d, root, 0, 0, width, height, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWBackPixel, &set);
    }
    if (!strcmp(kind, "vroot"))
        XChangeProperty(d, w, XInternAtom(d, "__SWM_VROOT", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&w), 1);
    XMapRaised(d, w);
    XSync(d, False);
    printf("0x%lx\n", w);
    fflush(stdout);
    char buffer[64];
    while (fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}

// Another client resizing a window all the time, so that whoever draws on it starts over and
// over; standard input is watched between the resizes.
int Jiggle(Display* d, Window w, int milliseconds)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a))
        return 1;
    printf("jiggling\n");
    fflush(stdout);
    fd_set watched;
    for (int n = 0;; ++n) {
        int shrink = n % 2 ? 0 : 1 + n % 97;
        XResizeWindow(d, w, static_cast<unsigned>(a.width - shrink),
                      static_cast<unsigned>(a.height - shrink));
        XFlush(d);
        FD_ZERO(&watched);
        FD_SET(0, &watched);
        timeval wait = {0, milliseconds * 1000};
        if (select(1, &watched, nullptr, nullptr, &wait) > 0)
            break;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        fprintf(stderr, "kova-x11-probe: no display\n");
        return 1;
    }
    std::string command = argv[1];
    int rc = 0;
    if (command == "shot" && argc == 4) {
        rc = Shot(d, ParseWindow(d, argv[2]), argv[3]);
    } else if (command == "window" && (argc == 4 || argc == 5)) {
        rc = OpenWindow(d, atoi(argv[2]), atoi(argv[3]), argc == 5 ? argv[4] : "");
    } else if (command == "opaque" && argc == 3) {
        rc = Opaque(d, ParseWindow(d, argv[2]));
    } else if (command == "destroy" && argc == 3) {
        XDestroyWindow(d, ParseWindow(d, argv[2]));
    } else if (command == "resize-destroy" && argc == 5) {
        Window w = ParseWindow(d, argv[2]);
        XResizeWindow(d, w, static_cast<unsigned>(atoi(argv[3])),
                      static_cast<unsigned>(atoi(argv[4])));
        XDestroyWindow(d, w);
    } else if (command == "jiggle" && argc == 4) {
        rc = Jiggle(d, ParseWindow(d, argv[2]), atoi(argv[3]));
    } else if (command == "grab" && argc == 3) {
        XGrabServer(d);
        XSync(d, False);
        printf("grabbed\n");
        fflush(stdout);
        usleep(static_cast<useconds_t>(atof(argv[2]) * 1e6));
        XUngrabServer(d);
    } else if (command == "close" && argc == 3) {
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = ParseWindow(d, argv[2]);
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
    } else if (command == "clear-root") {
        Window root = DefaultRootWindow(d);
        XSetWindowBackground(d, root, BlackPixel(d, DefaultScreen(d)));
        XClearWindow(d, root);
    } else {
        rc = Usage();
    }
    XCloseDisplay(d);
    return rc;
}
