#include "x11/present.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <X11/Xlib-xcb.h>
#include <X11/extensions/Xpresent.h>
#include <xcb/shm.h>

#include "x11/x_errors.h"

volatile sig_atomic_t g_segmentToRemove = -1;

CPresenter::CPresenter()
    : m_display(nullptr), m_window(0), m_gc(nullptr), m_image(nullptr), m_segment(), m_mapped(0),
      m_shared(0), m_pixmap(0), m_update(0), m_kept(0), m_keeping(0)
{
    m_segment.shmid = -1;
}

int CPresenter::Create(Display* display, Window window, const XWindowAttributes& a,
                       std::string* error)
{
    Destroy();
    m_display = display;
    m_window = window;
    Visual* visual = a.visual;
    int bpp = 0;
    int formats = 0;
    XPixmapFormatValues* list = XListPixmapFormats(display, &formats);
    for (int i = 0; i < formats; ++i)
        if (list[i].depth == a.depth)
            bpp = list[i].bits_per_pixel;
    if (list)
        XFree(list);
    PIXEL_FORMAT format = {bpp, ImageByteOrder(display) == MSBFirst,
                           static_cast<uint32_t>(visual->red_mask),
                           static_cast<uint32_t>(visual->green_mask),
                           static_cast<uint32_t>(visual->blue_mask), a.depth};
    if (visual->c_class != TrueColor || !m_converter.Setup(format)) {
        char id[32];
        snprintf(id, sizeof id, "0x%lx", XVisualIDFromVisual(visual));
        *error = std::string("cannot draw on visual ") + id + " (depth " +
                 std::to_string(a.depth) + ", " + std::to_string(bpp) +
                 " bits per pixel): only TrueColor visuals of 15, 16, 24 or 32 bits per pixel";
        return 0;
    }
    m_gc = XCreateGC(display, window, 0, nullptr);
    if (!CreateShared(a) && !CreatePlain(a)) {
        *error = "cannot allocate a " + std::to_string(a.width) + " x " +
                 std::to_string(a.height) + " image";
        Destroy();
        return 0;
    }
    // Bytes of the image that are not pixels (row padding) are never written.
    if (m_image->bits_per_pixel != bpp) {
        *error = "the server's image has " + std::to_string(m_image->bits_per_pixel) +
                 " bits per pixel, its pixmaps " + std::to_string(bpp);
        Destroy();
        return 0;
    }
    // Without the pixmap frames are put, as where the server has no Present.
    if (m_shared)
        CreatePixmap(a);
    return 1;
}

namespace {

// Whether the server is reached through a local socket, the only kind a descriptor can go through.
int LocalConnection(Display* display)
{
    sockaddr_storage address;
    socklen_t length = sizeof address;
    return getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address),
                       &length) == 0 &&
           address.ss_family == AF_UNIX;
}

}  // namespace

int CPresenter::CreateShared(const XWindowAttributes& a)
{
    if (!XShmQueryExtension(m_display))
        return 0;
    m_image = XShmCreateImage(m_display, a.visual, a.depth, ZPixmap, nullptr, &m_segment,
                              a.width, a.height);
    if (!m_image)
        return 0;
    size_t bytes = static_cast<size_t>(m_image->bytes_per_line) * m_image->height;
    // The server makes pixmaps only of memory it may write, which it never does here.
    m_segment.readOnly = CanPresent() ? False : True;
    if (!AttachMemfd(bytes) && !AttachSegment(bytes)) {
        m_segment = XShmSegmentInfo();
        m_segment.shmid = -1;
        XDestroyImage(m_image);
        m_image = nullptr;
        return 0;
    }
    m_image->data = m_segment.shmaddr;
    m_shared = 1;
    return 1;
}

// Memory that only this process and the server hold, by descriptor: nothing of it is left once
// both have let go, whatever ends this process. The server takes it with MIT-SHM 1.2.
int CPresenter::AttachMemfd(size_t bytes)
{
    int major = 0, minor = 0;
    Bool pixmaps;
    if (!XShmQueryVersion(m_display, &major, &minor, &pixmaps) || major * 100 + minor < 102 ||
        !LocalConnection(m_display))
        return 0;
    int fd = memfd_create("kova-frame", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    void* at = ftruncate(fd, static_cast<off_t>(bytes)) == 0
                   ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                   : MAP_FAILED;
    if (at == MAP_FAILED) {
        close(fd);
        return 0;
    }
    xcb_connection_t* connection = XGetXCBConnection(m_display);
    xcb_shm_seg_t segment = xcb_generate_id(connection);
    // The request takes the descriptor and closes it once sent; the server replies with an error
    // where it cannot map it.
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_shm_attach_fd_checked(connection, segment, fd, m_segment.readOnly != 0));
    if (error) {
        free(error);
        munmap(at, bytes);
        return 0;
    }
    m_segment.shmseg = segment;
    m_segment.shmid = -1;
    m_segment.shmaddr = static_cast<char*>(at);
    m_mapped = bytes;
    return 1;
}

// A System V segment, marked for removal as soon as this process has attached it and before the
// server is asked to (Linux lets a process attach a segment so marked): it goes when both have
// let go of it. Only a SIGKILL between its making and that mark could leave it behind.
int CPresenter::AttachSegment(size_t bytes)
{
    m_segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_segment.shmid < 0)
        return 0;
    g_segmentToRemove = m_segment.shmid;
    m_segment.shmaddr = static_cast<char*>(shmat(m_segment.shmid, nullptr, 0));
    shmctl(m_segment.shmid, IPC_RMID, nullptr);
    g_segmentToRemove = -1;
    if (m_segment.shmaddr == reinterpret_cast<char*>(-1))
        return 0;
    BeginTrap(m_display);
    int attached = XShmAttach(m_display, &m_segment);
    // A server elsewhere cannot reach the segment, and says so with an error.
    attached = EndTrap(m_display) == 0 && attached;
    if (!attached)
        shmdt(m_segment.shmaddr);
    return attached;
}

int CPresenter::CreatePlain(const XWindowAttributes& a)
{
    m_image = XCreateImage(m_display, a.visual, a.depth, ZPixmap, 0, nullptr, a.width, a.height,
                           32, 0);
    if (!m_image)
        return 0;
    // Allocated with malloc because XDestroyImage releases the data of such an image with free.
    m_image->data = static_cast<char*>(malloc(static_cast<size_t>(m_image->bytes_per_line) *
                                              m_image->height));
    if (!m_image->data) {
        XDestroyImage(m_image);
        m_image = nullptr;
        return 0;
    }
    return 1;
}

// The shared image as a pixmap of the window's depth, and the regions its presentations take:
// where the server has Present, XFixes regions and pixmaps in shared memory of the image's layout.
int CPresenter::CanPresent()
{
    int opcode = 0, event = 0, error = 0, major = 0, minor = 0;
    Bool pixmaps = False;
    return XPresentQueryExtension(m_display, &opcode, &event, &error) &&
           XFixesQueryExtension(m_display, &event, &error) &&
           XFixesQueryVersion(m_display, &major, &minor) && major >= 2 &&
           XShmQueryVersion(m_display, &major, &minor, &pixmaps) && pixmaps &&
           XShmPixmapFormat(m_display) == ZPixmap;
}

int CPresenter::CreatePixmap(const XWindowAttributes& a)
{
    if (m_segment.readOnly)
        return 0;
    BeginTrap(m_display);
    m_pixmap = XShmCreatePixmap(m_display, m_window, m_image->data, &m_segment,
                                static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                static_cast<unsigned>(a.depth));
    m_update = XFixesCreateRegion(m_display, nullptr, 0);
    m_kept = XFixesCreateRegion(m_display, nullptr, 0);
    if (EndTrap(m_display) != 0) {
        // Whichever of the three failed, the ids were never the server's.
        m_pixmap = 0;
        m_update = 0;
        m_kept = 0;
        return 0;
    }
    return 1;
}

void CPresenter::DestroyPixmap()
{
    // A presentation still waiting holds the pixmap on the server until it is done.
    if (m_pixmap)
        XFreePixmap(m_display, m_pixmap);
    if (m_update)
        XFixesDestroyRegion(m_display, m_update);
    if (m_kept)
        XFixesDestroyRegion(m_display, m_kept);
    m_pixmap = 0;
    m_update = 0;
    m_kept = 0;
    m_keeping = 0;
}

void CPresenter::Destroy()
{
    if (m_display)
        DestroyPixmap();
    if (m_image && m_shared) {
        XShmDetach(m_display, &m_segment);
        XSync(m_display, False);
        if (m_mapped)
            munmap(m_segment.shmaddr, m_mapped);
        else
            shmdt(m_segment.shmaddr);
        m_image->data = nullptr;
    }
    if (m_image)
        XDestroyImage(m_image);
    m_image = nullptr;
    m_shared = 0;
    m_mapped = 0;
    m_segment = XShmSegmentInfo();
    m_segment.shmid = -1;
    if (m_gc)
        XFreeGC(m_display, m_gc);
    m_gc = nullptr;
}

unsigned char* CPresenter::FrameBlock() const
{
    // The caller may draw here only if the frame's bytes are already what the server expects, so
    // that Send can skip conversion.
    if (!m_image || !m_converter.IsFrameLayout() || m_image->bits_per_pixel != 32)
        return nullptr;
    return reinterpret_cast<unsigned char*>(m_image->data);
}

void CPresenter::Convert(const CDibImage& frame, const PIXEL_RECT& box)
{
    int bytes = m_converter.BytesPerPixel();
    int width = box.right - box.left + 1;
    // Box edges are inclusive. With left 10, top 2, 4 bytes per pixel and 4096 bytes per line,
    // writing starts at 2 * 4096 + 40 = 8232, while reading starts 30 bytes into frame row 2.
    char* out = m_image->data + static_cast<ptrdiff_t>(box.top) * m_image->bytes_per_line +
                box.left * bytes;
    ptrdiff_t outStride = m_image->bytes_per_line;
    for (int y = box.top; y <= box.bottom; ++y, out += outStride) {
        const unsigned char* in = frame.GetLinePtr(y) + 3 * box.left;
        // Most boxes are narrow: the time goes into reaching each row, so the next one is asked
        // for while this one is converted.
        if (y < box.bottom) {
            const unsigned char* next = frame.GetLinePtr(y + 1) + 3 * box.left;
            __builtin_prefetch(next);
            __builtin_prefetch(next + 3 * width - 1);
            __builtin_prefetch(out + outStride, 1);
            __builtin_prefetch(out + outStride + bytes * width - 1, 1);
        }
        m_converter.ConvertRow(in, width, reinterpret_cast<unsigned char*>(out));
    }
}

void CPresenter::Send(const CDibImage& frame, const PIXEL_RECT& box)
{
    int width = box.right - box.left + 1;
    int height = box.bottom - box.top + 1;
    // A frame drawn in the image itself has nothing to convert.
    if (frame.GetBits() != reinterpret_cast<const unsigned char*>(m_image->data))
        Convert(frame, box);
    if (m_shared)
        XShmPutImage(m_display, m_window, m_gc, m_image, box.left, box.top, box.left, box.top,
                     width, height, False);
    else
        XPutImage(m_display, m_window, m_gc, m_image, box.left, box.top, box.left, box.top, width,
                  height);
}

void CPresenter::Put(const CDibImage& frame, const PIXEL_RECT* boxes, int count)
{
    if (!m_image || frame.GetWidth() != m_image->width || frame.GetHeight() != m_image->height)
        return;
    for (int i = 0; i < count; ++i)
        Send(frame, boxes[i]);
    // The server reads a shared image while it carries out the request: the next frame may be
    // written into it only once it has.
    if (m_shared)
        XSync(m_display, False);
    else
        XFlush(m_display);
}

void CPresenter::PutWhole(const CDibImage& frame)
{
    PIXEL_RECT whole = {0, 0, frame.GetWidth() - 1, frame.GetHeight() - 1};
    Put(frame, &whole, 1);
}

void CPresenter::PresentAt(const CDibImage& frame, const PIXEL_RECT* boxes, int count,
                           uint32_t serial)
{
    if (!m_pixmap || frame.GetWidth() != m_image->width || frame.GetHeight() != m_image->height)
        return;
    // Grows to the most boxes a frame has had, then stays.
    if (m_rects.size() < static_cast<size_t>(count))
        m_rects.resize(count);
    XRectangle* rects = m_rects.data();
    int converting = frame.GetBits() != reinterpret_cast<const unsigned char*>(m_image->data);
    for (int i = 0; i < count; ++i) {
        const PIXEL_RECT& b = boxes[i];
        if (converting)
            Convert(frame, b);
        rects[i] = {static_cast<short>(b.left), static_cast<short>(b.top),
                    static_cast<unsigned short>(b.right - b.left + 1),
                    static_cast<unsigned short>(b.bottom - b.top + 1)};
    }
    XFixesSetRegion(m_display, m_update, rects, count);
    if (m_keeping)
        XFixesSubtractRegion(m_display, m_update, m_update, m_kept);
    // Target 0 with no divisor: the next refresh. The server keeps its own copy of the region.
    XPresentPixmap(m_display, m_window, m_pixmap, serial, None, m_update, 0, 0, None, None, None,
                   PresentOptionNone, 0, 0, 0, nullptr, 0);
    XFlush(m_display);
}

void CPresenter::StopPresenting(const CDibImage& frame)
{
    DestroyPixmap();
    PutWhole(frame);
}

void CPresenter::Keep(const PIXEL_RECT* rects, int count)
{
    if (!m_pixmap)
        return;
    XRectangle kept[8];
    int n = 0;
    for (int i = 0; i < count && n < 8; ++i) {
        PIXEL_RECT r = rects[i];
        r.left = r.left < 0 ? 0 : r.left;
        r.top = r.top < 0 ? 0 : r.top;
        r.right = r.right > m_image->width - 1 ? m_image->width - 1 : r.right;
        r.bottom = r.bottom > m_image->height - 1 ? m_image->height - 1 : r.bottom;
        if (r.left <= r.right && r.top <= r.bottom)
            kept[n++] = {static_cast<short>(r.left), static_cast<short>(r.top),
                         static_cast<unsigned short>(r.right - r.left + 1),
                         static_cast<unsigned short>(r.bottom - r.top + 1)};
    }
    XFixesSetRegion(m_display, m_kept, kept, n);
    m_keeping = n > 0;
}
