// kova-x11-probe: what the hack's tests need from the X server besides the hack itself.
//   shot ID|root OUT.ppm   the window's pixels as a binary PPM, each channel as the visual holds
//                          it, moved to the top of its byte (a 5-bit 31 reads 248)
//   window W H [vroot]     a W x H window at the top left of the screen, mapped; prints its id
//                          and keeps it until standard input closes; with vroot it names itself
//                          a virtual root (__SWM_VROOT), as some window managers' desktops do
//   destroy ID             destroys window ID
//   close ID               asks window ID to close (WM_DELETE_WINDOW), as a close button does
//   clear-root             paints the root window black
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

int Usage()
{
    fprintf(stderr, "usage: kova-x11-probe shot ID|root OUT.ppm | window W H [vroot] | "
                    "destroy ID | close ID | clear-root\n");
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

int Shot(Display* d, Window w, const char* path)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a))
        return 1;
    XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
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

int OpenWindow(Display* d, int width, int height, int vroot)
{
    int s = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, width, height, 0,
                                   WhitePixel(d, s), WhitePixel(d, s));
    XSetWindowAttributes override;
    override.override_redirect = True;
    XChangeWindowAttributes(d, w, CWOverrideRedirect, &override);
    if (vroot)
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
    } else if (command == "window" && (argc == 4 || (argc == 5 && !strcmp(argv[4], "vroot")))) {
        rc = OpenWindow(d, atoi(argv[2]), atoi(argv[3]), argc == 5);
    } else if (command == "destroy" && argc == 3) {
        XDestroyWindow(d, ParseWindow(d, argv[2]));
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
