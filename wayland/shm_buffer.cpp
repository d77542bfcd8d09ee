#include "wayland/shm_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const wl_buffer_listener g_bufferListener = {CShmBuffer::OnRelease};

}  // namespace

CShmBuffer::CShmBuffer()
    : m_buffer(nullptr), m_pixels(nullptr), m_bytes(0), m_busy(0)
{
}

void CShmBuffer::OnRelease(void* data, wl_buffer*)
{
    static_cast<CShmBuffer*>(data)->m_busy = 0;
}

int CShmBuffer::Create(wl_shm* shm, int width, int height)
{
    Destroy();
    int lineBytes = width * 4;
    size_t bytes = static_cast<size_t>(lineBytes) * height;
    // A pool's size is a 32-bit signed number.
    if (bytes > 0x7fffffff)
        return 0;
    int fd = memfd_create("kova-wayland", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    // Reserved now, so that a buffer too large fails here and not with SIGBUS at the first write.
    if (posix_fallocate(fd, 0, static_cast<off_t>(bytes)) != 0) {
        close(fd);
        return 0;
    }
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return 0;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
    m_buffer = wl_shm_pool_create_buffer(pool, 0, width, height, lineBytes, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(m_buffer, &g_bufferListener, this);
    m_pixels = static_cast<unsigned char*>(pixels);
    m_bytes = bytes;
    m_busy = 0;
    m_image.Attach(m_pixels, width, height, lineBytes);
    m_lit.Start(&m_image);
    return 1;
}

void CShmBuffer::Destroy()
{
    m_lit.Stop();
    m_image.Destroy();
    if (m_buffer)
        wl_buffer_destroy(m_buffer);
    if (m_pixels)
        munmap(m_pixels, m_bytes);
    m_buffer = nullptr;
    m_pixels = nullptr;
    m_bytes = 0;
    m_busy = 0;
}
