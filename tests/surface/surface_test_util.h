// Helpers shared by the surface tests: reading pixels back as tables, and guarding the row padding.
#ifndef KOVA_TESTS_SURFACE_TEST_UTIL_H
#define KOVA_TESTS_SURFACE_TEST_UTIL_H

#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "surface/dib_image.h"

struct RGB {
    int r, g, b;
};

inline bool operator==(const RGB& a, const RGB& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

inline std::ostream& operator<<(std::ostream& os, const RGB& c)
{
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

inline RGB Pixel(const CDibImage& s, int x, int y)
{
    RGB c = {-1, -1, -1};
    s.GetPixelRGB(x, y, &c.r, &c.g, &c.b);
    return c;
}

// Row y of the surface, left to right.
inline std::vector<RGB> RowColors(const CDibImage& s, int y)
{
    std::vector<RGB> row;
    for (int x = 0; x < s.GetWidth(); ++x)
        row.push_back(Pixel(s, x, y));
    return row;
}

inline std::vector<RGB> Grey(std::vector<int> levels)
{
    std::vector<RGB> row;
    for (int level : levels)
        row.push_back({level, level, level});
    return row;
}

inline std::vector<RGB> Reds(std::vector<int> levels)
{
    std::vector<RGB> row;
    for (int level : levels)
        row.push_back({level, 0, 0});
    return row;
}

// Number of pixels that are not black.
inline int CountLit(const CDibImage& s)
{
    int lit = 0;
    for (int y = 0; y < s.GetHeight(); ++y)
        for (int x = 0; x < s.GetWidth(); ++x)
            lit += !(Pixel(s, x, y) == RGB{0, 0, 0});
    return lit;
}

// Fills every padding byte of a 24-bit surface with a canary, to be checked after drawing: no
// operation may write past the last pixel of a row.
const unsigned char kCanary = 0xA5;

inline void SetPaddingCanary(CDibImage* s)
{
    for (int y = 0; y < s->GetHeight(); ++y)
        for (int i = 3 * s->GetWidth(); i < s->m_lineBytes; ++i)
            s->GetLinePtr(y)[i] = kCanary;
}

inline bool PaddingIntact(const CDibImage& s)
{
    for (int y = 0; y < s.GetHeight(); ++y)
        for (int i = 3 * s.GetWidth(); i < s.m_lineBytes; ++i)
            if (s.GetLinePtr(y)[i] != kCanary)
                return false;
    return true;
}

// A 3 x 2 surface whose pixels say where they are: red = 10 x + 1, green = 10 y + 2, blue = 7.
class SmallPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_image.Create(3, 2, 24), 1);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                m_image.SetPixelRGB(x, y, 10 * x + 1, 10 * y + 2, 7);
    }

    CDibImage m_image;
};

#endif
