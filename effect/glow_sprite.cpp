/*
 * Paints the star picture in layers: FillGlow sets the pixels of the disc, DrawRays adds lines
 * over it from the centre outward, and a black disc goes on last. The rays draw from the shared
 * random generator, so the number and order of their draws must stay fixed for a seed to give the
 * same picture.
 */
#include "effect/glow_sprite.h"

#include <cmath>

#include "effect/drawing_area.h"
#include "effect/effect_math.h"

namespace {

const int RAY_COUNT = 300;

// The first rays form an upright cross whatever their first draw gave.
const double CROSS_DEGREES[] = {0, 90, 180, 270};
const int CROSS_RAYS = 4;

void DrawRays(CDibImage* sprite, int c, double radius, uint32_t color)
{
    for (int k = 1; k <= RAY_COUNT; ++k) {
        // Drawn for the cross rays too, though their angle is then replaced: each ray takes three
        // draws, 300 * 3 = 900.
        double angle = DegToRad(RandomUnit() * RAY_DEGREES);
        if (k <= CROSS_RAYS)
            angle = DegToRad(CROSS_DEGREES[k - 1]);
        // Two separate stretches of 1 to 1.4: the end lies off the ray's angle, never off the sprite.
        int x1 = c + static_cast<int>(((RandomUnit() * 0.4 + 1) * EffectCos(angle)) * radius);
        // A statement of its own, so that the draw for x comes before the one for y.
        int y1 = c + static_cast<int>(((RandomUnit() * 0.4 + 1) * EffectSin(angle)) * radius);
        sprite->AddGradientLine(c, c, x1, y1, color, 0);
    }
}

}  // namespace

void FillGlow(CDibImage* sprite, int c, double radius, double red, double green, double blue)
{
    int width = sprite->GetWidth();
    int height = sprite->GetHeight();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double d = DistanceInt(c, c, x, y);
            if (d > radius)
                continue;
            double t = d / radius;
            // Halfway out, t = 0.5 gives 0.75 * 0.75 = 0.5625, so a blue of 256 becomes 144.
            double f = (1 - t * t) * (1 - t * t);
            // Negated so that a NaN is skipped as well: with radius 0 the centre pixel has t = 0 /
            // 0.
            if (!(f > 0))
                continue;
            sprite->SetPixelRGB(x, y, static_cast<int>(f * red), static_cast<int>(f * green),
                                static_cast<int>(f * blue));
        }
    }
}

uint32_t RayColor(double red, double green, double blue)
{
    // The fraction is cut off: (40, 128, 256) gives 1, 4 and 8, packed as 0x080401.
    uint32_t r = static_cast<uint32_t>(static_cast<int>(red * 0.03333333333333333)) & 0xFFu;
    uint32_t g = static_cast<uint32_t>(static_cast<int>(green * 0.03333333333333333)) & 0xFFu;
    uint32_t b = static_cast<uint32_t>(static_cast<int>(blue * 0.03333333333333333)) & 0xFFu;
    return b * 65536u + g * 256u + r;
}

void BuildGlowSprite(double red, double green, double blue)
{
    int side = g_screenHeight / 5;
    double radius = side * 0.3;
    int c = side / 2;
    if (radius < 1e-8)
        return;
    if (!g_sprite.Create(side, side, 24))
        return;
    FillGlow(&g_sprite, c, radius, red, green, blue);
    DrawRays(&g_sprite, c, radius, RayColor(red, green, blue));
    // Last, so it covers the centre pixel, whose blue of 256 would otherwise wrap to 0.
    g_sprite.FillCircle(c, c, side / 7, 0, 0, 0);
}
