#include "wayland/damage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

int CDamageRoom::Start(int columns, int rows)
{
    Stop();
    size_t tiles = static_cast<size_t>(columns) * rows;
    m_boxes = static_cast<PIXEL_RECT*>(std::malloc((tiles ? tiles : 1) * sizeof(PIXEL_RECT)));
    m_open = static_cast<int*>(std::malloc(6 * (static_cast<size_t>(columns) + 1) * sizeof(int)));
    m_band = static_cast<unsigned char*>(std::malloc(columns ? columns : 1));
    m_live = static_cast<int*>(std::malloc(2 * (static_cast<size_t>(columns) + 1) * sizeof(int)));
    m_columns = columns;
    m_rows = rows;
    if (m_boxes && m_open && m_band && m_live)
        return 1;
    Stop();
    return 0;
}

void CDamageRoom::Stop()
{
    std::free(m_boxes);
    std::free(m_open);
    std::free(m_band);
    std::free(m_live);
    m_live = nullptr;
    m_boxes = nullptr;
    m_open = nullptr;
    m_band = nullptr;
}

int CDamageRoom::Bands(const unsigned char* now, const unsigned char* then, int width, int height,
                       int bandRows, int gap)
{
    // The rectangles the band above ended in, and those this band ends in, by index.
    int* above = m_live;
    int* here = m_live + m_columns + 1;
    int aboveCount = 0;
    int count = 0;
    for (int first = 0; first < m_rows; first += bandRows) {
        int last = first + bandRows < m_rows ? first + bandRows : m_rows;
        memset(m_band, 0, static_cast<size_t>(m_columns));
        for (int ty = first; ty < last; ++ty) {
            const unsigned char* a = now + static_cast<ptrdiff_t>(ty) * m_columns;
            const unsigned char* b = then + static_cast<ptrdiff_t>(ty) * m_columns;
            for (int t = 0; t < m_columns; ++t)
                m_band[t] |= a[t] | b[t];
        }
        // The band's runs as one tile row, after the rectangles so far, then moved to the band.
        int runs = CLitRecord::MergeTiles(m_band, nullptr, m_columns, 1, width, LIT_TILE_HEIGHT,
                                          gap, m_boxes + count, m_open);
        int top = first << LIT_TILE_SHIFT_Y;
        int bottom = (last << LIT_TILE_SHIFT_Y) - 1 < height ? (last << LIT_TILE_SHIFT_Y) - 1
                                                             : height - 1;
        int from = count, hereCount = 0;
        for (int i = 0, k = 0; i < runs; ++i) {
            PIXEL_RECT run = m_boxes[from + i];
            while (k < aboveCount && m_boxes[above[k]].right < run.left)
                ++k;
            int index;
            if (k < aboveCount && m_boxes[above[k]].left == run.left &&
                m_boxes[above[k]].right == run.right) {
                index = above[k++];
            } else {
                index = count++;
                m_boxes[index] = PIXEL_RECT{run.left, top, run.right, 0};
            }
            m_boxes[index].bottom = bottom;
            here[hereCount++] = index;
        }
        int* swap = above;
        above = here;
        here = swap;
        aboveCount = hereCount;
    }
    return count;
}

long BoxPixels(const PIXEL_RECT* boxes, int count)
{
    long pixels = 0;
    for (int i = 0; i < count; ++i)
        pixels += static_cast<long>(boxes[i].right - boxes[i].left + 1) *
                  (boxes[i].bottom - boxes[i].top + 1);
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
