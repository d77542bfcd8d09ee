// Randomized drawing calls, each made once through the library and once through the literal
// reference on a copy of the same surface; the two blocks must agree byte for byte, padding
// included, after every call. Every case is seeded from its number, so a failing case re-runs alone
// with --gtest_filter=*/Case17 and names the call that went wrong.
#include "surface/reference/reference_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "surface/dib_image.h"
#include "surface/texture_cache.h"
#include "surface/textured_quad.h"

namespace {

const unsigned char kPaddingCanary = 0x5A;

// Draws from the standard Mersenne twister by hand, so every platform sees the same sequence.
class CRandom {
public:
    explicit CRandom(uint32_t seed) : m_gen(seed) {}

    // Uniform in [lo, hi], both included; any int range.
    int Range(int lo, int hi)
    {
        uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
        uint64_t draw = (static_cast<uint64_t>(m_gen()) << 32) | m_gen();
        return static_cast<int>(lo + static_cast<int64_t>(draw % span));
    }

    int Percent(int percent) { return Range(0, 99) < percent; }

    // A coordinate on a surface `size` long: mostly near it, sometimes far, now and then at the
    // ends of the int range.
    int Coordinate(int size)
    {
        int kind = Range(0, 99);
        if (kind < 70)
            return Range(-size / 2 - 3, size + size / 2 + 3);
        if (kind < 90)
            return Range(-40 * size - 100, 40 * size + 100);
        if (kind < 96)
            return Range(-1000000000, 1000000000);
        return Percent(50) ? Range(INT_MAX - 3, INT_MAX) : Range(INT_MIN, INT_MIN + 3);
    }

    // A colour component: mostly a byte, sometimes beyond one in either direction.
    int Component()
    {
        int kind = Range(0, 99);
        if (kind < 85)
            return Range(0, 255);
        if (kind < 95)
            return Range(-300, 600);
        return Range(INT_MIN / 2, INT_MAX / 2);
    }

    // A component for the adding operations, which callers give as 0 or more.
    int Addend()
    {
        int kind = Range(0, 99);
        if (kind < 50)
            return Range(0, 40);
        if (kind < 95)
            return Range(0, 255);
        return Range(0, INT_MAX);
    }

private:
    std::mt19937 m_gen;
};

void FillRandom(CDibImage* s, CRandom* random, int blackPercent)
{
    for (int y = 0; y < s->GetHeight(); ++y)
        for (int x = 0; x < s->GetWidth(); ++x)
            if (!random->Percent(blackPercent))
                s->SetPixelRGB(x, y, random->Range(0, 255), random->Range(0, 255),
                               random->Range(0, 255));
}

std::ostream& operator<<(std::ostream& out, const QUAD& q)
{
    return out << q.x0 << "," << q.y0 << " " << q.x1 << "," << q.y1 << " " << q.x2 << "," << q.y2
               << " " << q.x3 << "," << q.y3;
}

int IsBlack(const CDibImage& s, int x, int y)
{
    int r, g, b;
    s.GetPixelRGB(x, y, &r, &g, &b);
    return (r | g | b) == 0;
}

void SetPadding(CDibImage* s)
{
    for (int y = 0; y < s->GetHeight(); ++y)
        for (int i = 3 * s->GetWidth(); i < s->m_lineBytes; ++i)
            s->GetLinePtr(y)[i] = kPaddingCanary;
}

void CopyBlock(const CDibImage& from, CDibImage* to)
{
    ASSERT_EQ(to->Create(from.GetWidth(), from.GetHeight(), 24), 1);
    memcpy(to->GetBits(), from.GetBits(), static_cast<size_t>(from.m_lineBytes) * from.GetHeight());
}

// The first pixel where the blocks differ, for the failure message; "" when they agree.
std::string Difference(const CDibImage& fast, const CDibImage& ref)
{
    size_t size = static_cast<size_t>(ref.m_lineBytes) * ref.GetHeight();
    for (size_t i = 0; i < size; ++i) {
        if (fast.GetBits()[i] == ref.GetBits()[i])
            continue;
        size_t row = i / ref.m_lineBytes;
        size_t column = i % ref.m_lineBytes;
        std::ostringstream out;
        out << "byte " << i << ": row " << ref.GetHeight() - 1 - static_cast<int>(row)
            << ", column byte " << column << " (pixel " << column / 3 << ") is "
            << int(fast.GetBits()[i]) << ", the reference has " << int(ref.GetBits()[i]);
        return out.str();
    }
    return "";
}

struct SOURCE {
    CDibImage image;
    const char* kind;
    CTextureCache cache;  // built for the textures, at the destination's width or less
};

class SurfaceAgreement : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        CRandom random(static_cast<uint32_t>(GetParam()) * 2654435761u + 1);
        m_random = random;
        const int sizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 13, 16, 31, 33, 64, 97};
        const int count = sizeof sizes / sizeof sizes[0];
        int width = sizes[m_random.Range(0, count - 1)];
        int height = sizes[m_random.Range(0, count - 1)];
        ASSERT_EQ(m_fast.Create(width, height, 24), 1);
        FillRandom(&m_fast, &m_random, m_random.Range(0, 100));
        SetPadding(&m_fast);
        CopyBlock(m_fast, &m_ref);

        // Textures with black holes of every size, one of them enlarged and one reduced by most
        // quadrilaterals; and the two that add nothing.
        int side = m_random.Range(1, 40);
        ASSERT_EQ(m_sources[0].image.Create(side, m_random.Range(1, 40), 24), 1);
        FillRandom(&m_sources[0].image, &m_random, m_random.Range(20, 95));
        m_sources[0].kind = "texture";
        ASSERT_EQ(m_sources[1].image.Create(m_random.Range(100, 300), m_random.Range(100, 300), 24),
                  1);
        FillRandom(&m_sources[1].image, &m_random, 70);
        m_sources[1].kind = "large texture";
        m_sources[2].kind = "empty";
        ASSERT_EQ(m_sources[3].image.Create(9, 9, 8), 1);
        m_sources[3].kind = "8-bit";
        for (int i = 0; i < 2; ++i) {
            CDibImage& image = m_sources[i].image;
            // Only a lit last texel in a block without row padding is refused.
            int refused = image.m_lineBytes == 3 * image.GetWidth() &&
                          !IsBlack(image, image.GetWidth() - 1, 0);
            int room = m_random.Percent(80) ? width : m_random.Range(1, width);
            ASSERT_EQ(m_sources[i].cache.Build(&image, room), !refused);
        }
    }

    // The cache of the source drawn, of another source, or none: only the first may be used.
    CTextureCache* PickCache(SOURCE& src, std::ostream& what)
    {
        int kind = m_random.Range(0, 99);
        if (kind < 70) {
            what << " with its cache";
            return &src.cache;
        }
        if (kind < 85) {
            what << " with another's cache";
            return &m_sources[&src == &m_sources[0] ? 1 : 0].cache;
        }
        return nullptr;
    }

    SOURCE& PickSource()
    {
        int kind = m_random.Range(0, 99);
        return m_sources[kind < 60 ? 0 : kind < 90 ? 1 : kind < 95 ? 2 : 3];
    }

    // A quadrilateral of the kind the frame cycle draws (an upright square or rectangle), or any
    // four corners.
    QUAD DestQuad(std::ostream& what)
    {
        int w = m_fast.GetWidth(), h = m_fast.GetHeight();
        int kind = m_random.Range(0, 99);
        if (kind < 55) {
            int left = m_random.Coordinate(w), top = m_random.Coordinate(h);
            // Small squares come from the cache's scaled copies.
            int64_t sx = m_random.Percent(40)   ? m_random.Range(0, MAX_SCALED_SIDE + 2)
                         : m_random.Percent(80) ? m_random.Range(0, 3 * (w + h))
                                                : m_random.Range(0, 40000);
            int64_t sy = m_random.Percent(70) ? sx : m_random.Range(0, 3 * (w + h));
            int right = static_cast<int>(std::min<int64_t>(left + sx, INT_MAX));
            int bottom = static_cast<int>(std::min<int64_t>(top + sy, INT_MAX));
            // Now and then from one end of the int range to the other: sides beyond an int.
            if (m_random.Percent(4)) {
                left = m_random.Range(INT_MIN, INT_MIN + 3);
                right = m_random.Range(INT_MAX - 3, INT_MAX);
            }
            if (m_random.Percent(4)) {
                top = m_random.Range(INT_MIN, INT_MIN + 3);
                bottom = m_random.Range(INT_MAX - 3, INT_MAX);
            }
            what << "upright ";
            return {left, top, right, top, right, bottom, left, bottom};
        }
        QUAD q;
        int* c = &q.x0;
        for (int i = 0; i < 8; ++i)
            c[i] = m_random.Percent(95) ? m_random.Coordinate(i % 2 ? h : w)
                                         : m_random.Range(-3 * (w + h), 3 * (w + h));
        return q;
    }

    QUAD SourceQuad(const CDibImage& src, std::ostream& what)
    {
        int sw = src.GetWidth(), sh = src.GetHeight();
        int kind = m_random.Range(0, 99);
        if (kind < 50)
            return {0, 0, sw - 1, 0, sw - 1, sh - 1, 0, sh - 1};
        if (kind < 80) {
            int u0 = m_random.Range(-3, sw + 3), u1 = m_random.Range(-3, sw + 3);
            int v0 = m_random.Range(-3, sh + 3), v1 = m_random.Range(-3, sh + 3);
            what << "upright source ";
            return {u0, v0, u1, v0, u1, v1, u0, v1};
        }
        QUAD q;
        int* c = &q.x0;
        for (int i = 0; i < 8; ++i)
            c[i] = m_random.Percent(95) ? m_random.Range(-5, (i % 2 ? sh : sw) + 5)
                                         : m_random.Range(-1000000000, 1000000000);
        return q;
    }

    // A source coordinate on a source `size` long: mostly on it or just off, now and then anywhere.
    int TexelCoordinate(int size)
    {
        return m_random.Percent(90) ? m_random.Range(-5, size + 5)
                                    : m_random.Range(INT_MIN, INT_MAX);
    }

    // Makes one random call on both surfaces and describes it.
    std::string DrawOne()
    {
        std::ostringstream what;
        int w = m_fast.GetWidth(), h = m_fast.GetHeight();
        int op = m_random.Range(0, 9);
        switch (op) {
        case 0: {
            int x0 = m_random.Coordinate(w);
            int x1 = m_random.Coordinate(w);
            int y = m_random.Coordinate(h);
            int r = m_random.Component(), g = m_random.Component(), b = m_random.Component();
            if (m_random.Percent(30))
                g = b = r;
            what << "FillHLine(" << x0 << ", " << x1 << ", " << y << ", " << r << ", " << g << ", "
                 << b << ")";
            m_fast.FillHLine(x0, x1, y, r, g, b);
            RefFillHLine(&m_ref, x0, x1, y, r, g, b);
            break;
        }
        case 1: {
            int x0 = m_random.Coordinate(w);
            int x1 = m_random.Coordinate(w);
            int y = m_random.Coordinate(h);
            int r = m_random.Addend(), g = m_random.Addend(), b = m_random.Addend();
            what << "AddHLine(" << x0 << ", " << x1 << ", " << y << ", " << r << ", " << g << ", "
                 << b << ")";
            m_fast.AddHLine(x0, x1, y, r, g, b);
            RefAddHLine(&m_ref, x0, x1, y, r, g, b);
            break;
        }
        case 2: {
            int x0 = m_random.Coordinate(w);
            int x1 = m_random.Percent(10) ? x0 : m_random.Coordinate(w);
            int y = m_random.Coordinate(h);
            int c[6];
            for (int& v : c)
                v = m_random.Percent(90) ? m_random.Range(0, 255) : m_random.Component();
            what << "AddGradientHLine(" << x0 << ", " << x1 << ", " << y;
            for (int v : c)
                what << ", " << v;
            what << ")";
            m_fast.AddGradientHLine(x0, x1, y, c[0], c[1], c[2], c[3], c[4], c[5]);
            RefAddGradientHLine(&m_ref, x0, x1, y, c[0], c[1], c[2], c[3], c[4], c[5]);
            break;
        }
        case 3: {
            int x0 = m_random.Coordinate(w), y0 = m_random.Coordinate(h);
            int x1 = m_random.Coordinate(w), y1 = m_random.Coordinate(h);
            int r = m_random.Component(), g = m_random.Percent(50) ? r : m_random.Component();
            int b = m_random.Percent(50) ? r : m_random.Component();
            if (m_random.Percent(30))
                r = g = b = 0;
            what << "FillRect(" << x0 << ", " << y0 << ", " << x1 << ", " << y1 << ", " << r << ", "
                 << g << ", " << b << ")";
            m_fast.FillRect(x0, y0, x1, y1, r, g, b);
            RefFillRect(&m_ref, x0, y0, x1, y1, r, g, b);
            break;
        }
        case 4: {
            // Radii up to far beyond the surface; centres anywhere a disc could still reach it.
            int radius = m_random.Percent(70) ? m_random.Range(-3, 2 * (w + h))
                                              : m_random.Range(-100, 20000);
            int cx = m_random.Percent(90) ? m_random.Coordinate(w) : m_random.Range(-30000, 30000);
            int cy = m_random.Percent(90) ? m_random.Coordinate(h) : m_random.Range(-30000, 30000);
            if (m_random.Percent(3)) {
                cx = m_random.Percent(50) ? INT_MAX : INT_MIN;
                cy = m_random.Percent(50) ? INT_MAX : INT_MIN;
            }
            int r = m_random.Component(), g = m_random.Percent(50) ? r : m_random.Component();
            int b = m_random.Percent(50) ? r : m_random.Component();
            if (m_random.Percent(40))
                r = g = b = 0;
            what << "FillCircle(" << cx << ", " << cy << ", " << radius << ", " << r << ", " << g
                 << ", " << b << ")";
            m_fast.FillCircle(cx, cy, radius, r, g, b);
            RefFillCircle(&m_ref, cx, cy, radius, r, g, b);
            break;
        }
        case 5:
        case 6: {
            // Lines walk every point of the segment, so they stay within a few sizes of the
            // surface.
            int reach = 4 * (w + h);
            int x0 = m_random.Range(-reach, reach), y0 = m_random.Range(-reach, reach);
            int x1 = m_random.Range(-reach, reach);
            int y1 = m_random.Percent(15) ? y0 : m_random.Range(-reach, reach);
            uint32_t c0 = static_cast<uint32_t>(m_random.Range(INT_MIN, INT_MAX));
            uint32_t c1 =
                m_random.Percent(15) ? c0 : static_cast<uint32_t>(m_random.Range(INT_MIN, INT_MAX));
            if (op == 5) {
                int r = m_random.Addend(), g = m_random.Addend(), b = m_random.Addend();
                what << "AddLine(" << x0 << ", " << y0 << ", " << x1 << ", " << y1 << ", " << r
                     << ", " << g << ", " << b << ")";
                m_fast.AddLine(x0, y0, x1, y1, r, g, b);
                RefAddLine(&m_ref, x0, y0, x1, y1, r, g, b);
            } else {
                what << "AddGradientLine(" << x0 << ", " << y0 << ", " << x1 << ", " << y1 << ", "
                     << c0 << ", " << c1 << ")";
                m_fast.AddGradientLine(x0, y0, x1, y1, c0, c1);
                RefAddGradientLine(&m_ref, x0, y0, x1, y1, c0, c1);
            }
            break;
        }
        case 7: {
            const SOURCE& src = PickSource();
            int sw = src.image.GetWidth(), sh = src.image.GetHeight();
            int xa = m_random.Coordinate(w);
            int xb = m_random.Percent(10) ? xa : m_random.Coordinate(w);
            int y = m_random.Coordinate(h);
            int ua = TexelCoordinate(sw);
            int va = TexelCoordinate(sh);
            int ub = TexelCoordinate(sw);
            int vb = m_random.Percent(70) ? va : TexelCoordinate(sh);
            what << "AddTexturedSpan(" << xa << ", " << xb << ", " << y << ", " << src.kind << " "
                 << sw << " x " << sh << ", " << ua << ", " << va << ", " << ub << ", " << vb
                 << ")";
            AddTexturedSpan(&m_fast, xa, xb, y, &src.image, ua, va, ub, vb);
            RefAddTexturedSpan(&m_ref, xa, xb, y, &src.image, ua, va, ub, vb);
            break;
        }
        default: {
            SOURCE& src = PickSource();
            QUAD d = DestQuad(what);
            QUAD s = SourceQuad(src.image, what);
            CTextureCache* cache = PickCache(src, what);
            what << " AddTexturedQuad(dest " << d << ", " << src.kind << " " << src.image.GetWidth()
                 << " x " << src.image.GetHeight() << " at " << s << ")";
            AddTexturedQuad(&m_fast, &d, &src.image, &s, cache);
            RefAddTexturedQuad(&m_ref, &d, &src.image, &s);
            break;
        }
        }
        return what.str();
    }

    CRandom m_random{0};
    CDibImage m_fast, m_ref;
    SOURCE m_sources[4];
};

TEST_P(SurfaceAgreement, EveryCallLeavesTheReferenceBlock)
{
    for (int call = 1; call <= 300; ++call) {
        std::string what = DrawOne();
        std::string difference = Difference(m_fast, m_ref);
        ASSERT_EQ(difference, "") << "call " << call << " on " << m_fast.GetWidth() << " x "
                                  << m_fast.GetHeight() << ": " << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SurfaceAgreement, testing::Range(0, 60),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Case" + std::to_string(info.param);
                         });

}  // namespace
