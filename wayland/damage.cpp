#include "wayland/damage.h"

#include <cmath>
#include <cstring>

void CBufferDamage::Add(const FRAME_BOXES& changed, long framePixels)
{
    if (m_whole)
        return;
    if (changed.whole || m_count + changed.count > MAX_BOXES) {
        SetWhole();
        return;
    }
    for (int i = 0; i < changed.count; ++i) {
        const PIXEL_RECT& b = changed.boxes[i];
        m_pixels += static_cast<long>(b.right - b.left + 1) * (b.bottom - b.top + 1);
        m_boxes[m_count++] = b;
    }
    if (m_pixels > framePixels)
        SetWhole();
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
