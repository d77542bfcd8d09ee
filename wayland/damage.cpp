#include "wayland/damage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

int CHeldTiles::Start(size_t bytes)
{
    Stop();
    m_tiles = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
    m_bytes = bytes;
    return m_tiles != nullptr;
}

void CHeldTiles::Stop()
{
    std::free(m_tiles);
    m_tiles = nullptr;
    m_bytes = 0;
    m_known = 0;
}

void CHeldTiles::Took(const unsigned char* tiles)
{
    memcpy(m_tiles, tiles, m_bytes);
    m_known = 1;
}

int CCatchUpRoom::Start(int columns, int rows)
{
    Stop();
    size_t tiles = static_cast<size_t>(columns) * rows;
    m_boxes = static_cast<PIXEL_RECT*>(std::malloc((tiles ? tiles : 1) * sizeof(PIXEL_RECT)));
    m_open = static_cast<int*>(std::malloc(6 * (static_cast<size_t>(columns) + 1) * sizeof(int)));
    m_columns = columns;
    m_rows = rows;
    if (m_boxes && m_open)
        return 1;
    Stop();
    return 0;
}

void CCatchUpRoom::Stop()
{
    std::free(m_boxes);
    std::free(m_open);
    m_boxes = nullptr;
    m_open = nullptr;
}

int CCatchUpRoom::Boxes(const unsigned char* now, const unsigned char* then, int width, int height,
                        int gap)
{
    return CLitRecord::MergeTiles(now, then, m_columns, m_rows, width, height, gap, m_boxes,
                                  m_open);
}

long CopyBoxes(const unsigned char* from, unsigned char* to, int lineBytes, const PIXEL_RECT* boxes,
               int count)
{
    long pixels = 0;
    for (int i = 0; i < count; ++i) {
        const PIXEL_RECT& b = boxes[i];
        size_t offset = static_cast<size_t>(b.top) * lineBytes + static_cast<size_t>(b.left) * 4;
        size_t bytes = static_cast<size_t>(b.right - b.left + 1) * 4;
        for (int y = b.top; y <= b.bottom; ++y, offset += lineBytes)
            memcpy(to + offset, from + offset, bytes);
        pixels += static_cast<long>(b.right - b.left + 1) * (b.bottom - b.top + 1);
    }
    return pixels;
}

int DeviceSide(int logical, int scale120)
{
    return static_cast<int>(std::floor(static_cast<double>(logical) * scale120 / 120.0 + 0.5));
}

int CPointerTravel::Moved(double x, double y)
{
    if (!m_inside) {
        Enter(x, y);
        return 0;
    }
    return std::fabs(x - m_x) > POINTER_SLACK || std::fabs(y - m_y) > POINTER_SLACK;
}
