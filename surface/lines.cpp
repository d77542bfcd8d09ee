// The line stepper, additive lines and colour-ramp lines.
#include "surface/dib_image.h"

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

int PointInRect(int x, int y, const PIXEL_RECT* rect)
{
    return rect->left <= x && x <= rect->right && rect->top <= y && y <= rect->bottom;
}

void SwapInts(int* a, int* b)
{
    int t = *a;
    *a = *b;
    *b = t;
}

void SplitColor(uint32_t color, int* r, int* g, int* b)
{
    *r = static_cast<int>(color & 0xFF);
    *g = static_cast<int>((color >> 8) & 0xFF);
    *b = static_cast<int>((color >> 16) & 0xFF);
}

static int64_t Abs64(int64_t value)
{
    return value < 0 ? -value : value;
}

CLineStepper::CLineStepper(int x0, int y0, int x1, int y1)
    : m_yMajor(1), m_count(0), m_total(1), m_x(x0), m_y(y0), m_x0(x0), m_y0(y0), m_x1(x1),
      m_y1(y1), m_stepX(0), m_stepY(0), m_absDx(0), m_absDy(0), m_error(0)
{
    int64_t dx = static_cast<int64_t>(x1) - x0;
    int64_t dy = static_cast<int64_t>(y1) - y0;
    m_absDx = Abs64(dx);
    m_absDy = Abs64(dy);
    m_stepX = (dx > 0) - (dx < 0);
    m_stepY = (dy > 0) - (dy < 0);
    // Equal differences and a single point make y the major axis.
    m_yMajor = m_absDx > m_absDy ? 0 : 1;
    m_total = (m_yMajor ? m_absDy : m_absDx) + 1;
}

int CLineStepper::GetNextPoint(int* x, int* y)
{
    ++m_count;
    if (m_count > m_total)
        return 0;
    *x = m_x;
    *y = m_y;
    // The last point has no successor; at the edge of the int range it could not even be held.
    if (m_count == m_total)
        return 1;
    // The error starts at 0, not half the major difference: the minor coordinate moves late.
    if (m_yMajor) {
        m_y += m_stepY;
        m_error += m_absDx;
        if (m_error >= m_absDy) {
            m_error -= m_absDy;
            m_x += m_stepX;
        }
    } else {
        m_x += m_stepX;
        m_error += m_absDy;
        if (m_error >= m_absDx) {
            m_error -= m_absDx;
            m_y += m_stepY;
        }
    }
    return 1;
}

void CDibImage::AddLine(int x0, int y0, int x1, int y1, int r, int g, int b)
{
    if (y0 == y1) {
        AddHLine(x0, x1, y0, r, g, b);
        return;
    }
    CLineStepper stepper(x0, y0, x1, y1);
    int x, y;
    while (stepper.GetNextPoint(&x, &y))
        AddPixelRGB(x, y, r, g, b);
}

void CDibImage::AddGradientLine(int x0, int y0, int x1, int y1, uint32_t color0, uint32_t color1)
{
    if ((x0 < x1 ? x0 : x1) >= m_width || (y0 < y1 ? y0 : y1) >= m_height ||
        (x0 < x1 ? x1 : x0) < 0 || (y0 < y1 ? y1 : y0) < 0)
        return;
    int r0, g0, b0, r1, g1, b1;
    // Colours that differ only in the unused top byte still take the ramp, a flat one.
    if (color0 == color1) {
        SplitColor(color0, &r0, &g0, &b0);
        AddLine(x0, y0, x1, y1, r0, g0, b0);
        return;
    }
    SplitColor(color0, &r0, &g0, &b0);
    SplitColor(color1, &r1, &g1, &b1);
    if (y0 == y1) {
        AddGradientHLine(x0, x1, y0, r0, g0, b0, r1, g1, b1);
        return;
    }
    int64_t n = Abs64(static_cast<int64_t>(x1) - x0);
    if (Abs64(static_cast<int64_t>(y1) - y0) > n)
        n = Abs64(static_cast<int64_t>(y1) - y0);

    PIXEL_RECT bounds = {0, 0, m_width - 1, m_height - 1};
    int in0 = PointInRect(x0, y0, &bounds);
    int in1 = PointInRect(x1, y1, &bounds);
    // Start inside, so that the walk can stop at the first point that leaves the surface.
    if (in1 && !in0) {
        SwapInts(&x0, &x1);
        SwapInts(&y0, &y1);
        SwapInts(&r0, &r1);
        SwapInts(&g0, &g1);
        SwapInts(&b0, &b1);
    }
    int dR = r1 - r0;
    int dG = g1 - g0;
    int dB = b1 - b0;

    CLineStepper stepper(x0, y0, x1, y1);
    int x, y;
    for (int64_t k = 0; stepper.GetNextPoint(&x, &y); ++k) {
        if (x < 0 || x >= m_width || y < 0 || y >= m_height) {
            // A walk that began inside has left for good; one that began outside may still enter.
            if (in0 || in1)
                return;
            continue;
        }
        AddPixelRGB(x, y, r0 + static_cast<int>(k * dR / n), g0 + static_cast<int>(k * dG / n),
                    b0 + static_cast<int>(k * dB / n));
    }
}
