// Puts the frame into an X window: converted into an image of the window's own visual, through
// shared memory when the server offers MIT-SHM and with XPutImage otherwise, and only the parts
// that changed. Where the server also has Present and shared pixmaps, the shared image is a
// pixmap too, and a frame goes as its presentation at the next refresh, the changed parts its
// update region, so that the server copies it between two scans and no frame is seen torn.
// The shared memory is a memfd passed to the server (MIT-SHM 1.2) where it can take one, which
// goes with the last of the two that holds it, however this process ends; else a System V
// segment, marked for removal before the server attaches it.
#ifndef KOVA_X11_PRESENT_H
#define KOVA_X11_PRESENT_H

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>

#include "surface/dib_image.h"
#include "posix/pixel_format.h"

class CPresenter {
public:
    CPresenter();

    // An image of width x height for `window`, whose attributes are given. Returns 1, or 0 with
    // the reason in *error (a visual it cannot write, no memory).
    int Create(Display* display, Window window, const XWindowAttributes& attributes,
               std::string* error);
    // Frees the image and the segment; the window is left as it is.
    void Destroy();

    // The image's pixels, when the effect can draw its frame straight into them (see
    // StartEffectInto), rows ImageLineBytes() apart; otherwise null.
    unsigned char* FrameBlock() const;
    int ImageLineBytes() const { return m_image ? m_image->bytes_per_line : 0; }

    // Converts and puts the boxes of `frame` (the frame's own size and coordinates) into the
    // window at once; a frame drawn in the image itself is only sent.
    void Put(const CDibImage& frame, const PIXEL_RECT* boxes, int count);
    void PutWhole(const CDibImage& frame);

    // Whether frames can go by Present (PresentAt); until StopPresenting.
    int Presents() const { return m_pixmap != 0; }
    // Converts the boxes and presents them, under `serial`, at the window's next refresh. The
    // image is the server's to read until that presentation has completed (its complete event
    // comes after the copy and the pixmap's idle event): nothing may be drawn or converted into
    // it before, but it may be put.
    void PresentAt(const CDibImage& frame, const PIXEL_RECT* boxes, int count, uint32_t serial);
    // Frames are put from now on: the last presentation was not completed in time. The frame
    // is put whole, so the window shows it whatever becomes of that presentation.
    void StopPresenting(const CDibImage& frame);
    // Rectangles of the window that presentations leave alone, for what is drawn over the frame
    // straight into the window (the --fps figures); count 0 for none. Puts are not kept out.
    void Keep(const PIXEL_RECT* rects, int count);
    int Keeping() const { return m_keeping; }

    int UsesSharedMemory() const { return m_shared; }

private:
    int CreateShared(const XWindowAttributes& attributes);
    int AttachMemfd(size_t bytes);
    int AttachSegment(size_t bytes);
    int CreatePlain(const XWindowAttributes& attributes);
    int CanPresent();
    int CreatePixmap(const XWindowAttributes& attributes);
    void DestroyPixmap();
    // Converts the box of the frame into the image; Send converts where needed and sends.
    void Convert(const CDibImage& frame, const PIXEL_RECT& box);
    void Send(const CDibImage& frame, const PIXEL_RECT& box);

    Display* m_display;
    Window m_window;
    GC m_gc;
    XImage* m_image;
    XShmSegmentInfo m_segment;   // shmid -1 for a memfd
    size_t m_mapped;             // bytes of the memfd's mapping, or 0
    int m_shared;
    Pixmap m_pixmap;             // the shared image as a pixmap, where frames are presented
    XserverRegion m_update;      // the boxes of the frame presented
    XserverRegion m_kept;        // what presentations leave alone
    int m_keeping;
    std::vector<XRectangle> m_rects;
    CPixelConverter m_converter;
};

// A System V segment not yet marked for removal, or -1: whoever ends the process from a signal
// handler removes it, or it would outlive the process.
extern volatile sig_atomic_t g_segmentToRemove;

#endif
