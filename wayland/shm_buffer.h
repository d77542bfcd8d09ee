// One XRGB8888 wl_shm buffer of its own memory, which the frames are drawn straight into, and
// the record of what the frame it holds lit.
#ifndef KOVA_WAYLAND_SHM_BUFFER_H
#define KOVA_WAYLAND_SHM_BUFFER_H

#include <cstddef>

#include <wayland-client.h>

#include "effect/lit_record.h"
#include "surface/dib_image.h"

class CShmBuffer {
public:
    CShmBuffer();
    ~CShmBuffer() { Destroy(); }
    CShmBuffer(const CShmBuffer&) = delete;
    CShmBuffer& operator=(const CShmBuffer&) = delete;

    // A width x height buffer, black, holding no frame yet. 1, or 0 when the memory cannot be
    // had; without the memory for the record alone it is made, and every frame drawn into it is
    // cleared and damaged whole.
    int Create(wl_shm* shm, int width, int height);
    void Destroy();

    int Exists() const { return m_buffer != nullptr; }
    // Between a commit that shows it and the compositor's release, it must not be written.
    int Busy() const { return m_busy; }
    void SetBusy() { m_busy = 1; }
    wl_buffer* Buffer() const { return m_buffer; }
    // The buffer as the effect draws on it, and the record of its frames (see DrawPictureOn).
    CDibImage* Image() { return &m_image; }
    CLitRecord* Lit() { return &m_lit; }
    // The tile map of the frame it holds (before = 0) or of the one it held before that (1); null
    // when nothing is recorded.
    const unsigned char* Tiles(int before) const { return m_lit.Tiles(before, &m_image); }

    static void OnRelease(void* data, wl_buffer* buffer);

private:
    CDibImage m_image;
    CLitRecord m_lit;
    wl_buffer* m_buffer;
    unsigned char* m_pixels;
    size_t m_bytes;
    int m_busy;
};

#endif
