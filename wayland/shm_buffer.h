// One XRGB8888 wl_shm buffer of its own memory, and what of it is stale.
#ifndef KOVA_WAYLAND_SHM_BUFFER_H
#define KOVA_WAYLAND_SHM_BUFFER_H

#include <cstddef>

#include <wayland-client.h>

#include "wayland/damage.h"

class CShmBuffer {
public:
    CShmBuffer();
    ~CShmBuffer() { Destroy(); }
    CShmBuffer(const CShmBuffer&) = delete;
    CShmBuffer& operator=(const CShmBuffer&) = delete;

    // A width x height buffer, black, holding no frame yet, with room for a map of `tileBytes`
    // (see m_held). 1, or 0 when the memory cannot be had.
    int Create(wl_shm* shm, int width, int height, size_t tileBytes);
    void Destroy();

    int Exists() const { return m_buffer != nullptr; }
    // Between a commit that shows it and the compositor's release, it must not be written.
    int Busy() const { return m_busy; }
    void SetBusy() { m_busy = 1; }
    wl_buffer* Buffer() const { return m_buffer; }
    unsigned char* Pixels() const { return m_pixels; }
    int LineBytes() const { return m_lineBytes; }

    static void OnRelease(void* data, wl_buffer* buffer);

    CHeldTiles m_held;  // what the frame it holds lit

private:
    wl_buffer* m_buffer;
    unsigned char* m_pixels;
    size_t m_bytes;
    int m_lineBytes;
    int m_busy;
};

#endif
