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
    m_columns = columns;
    m_rows = rows;
    if (m_boxes && m_open)
        return 1;
    Stop();
    return 0;
}

void CDamageRoom::Stop()
{
    std::free(m_boxes);
    std::free(m_open);
    m_boxes = nullptr;
    m_open = nullptr;
}

int CDamageRoom::Boxes(const unsigned char* now, const unsigned char* then, int width, int height,
                       int gap)
{
    return CLitRecord::MergeTiles(now, then, m_columns, m_rows, width, height, gap, m_boxes,
                                  m_open);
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
