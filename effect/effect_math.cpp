/*
 * Supplies the effect's geometry and random draws. A draw becomes an angle through UnitOfDraw and
 * DegToRad; FindEffectAngle goes the other way, recovering the draw so that EffectSin, EffectCos
 * and RotatePointByAngle can use tabulated values, with the libm as their fallback. All callers of
 * RandomUnit share one sequence, so the order of their calls decides which draw each gets.
 */
#include "effect/effect_math.h"

#include <cmath>

#ifdef KOVA_ANGLE_TABLE
#include "effect_angle_table.h"
#endif

namespace {

// Until SeedRandom is called, the sequence is that of seed 0.
uint32_t g_randomState = 0;

}  // namespace

double EffectAngle(int scale, int draw)
{
    return DegToRad(UnitOfDraw(static_cast<uint32_t>(draw)) * ANGLE_SCALE_DEGREES[scale]);
}

int FindEffectAngle(double angle, double* sine, double* cosine)
{
#ifdef KOVA_ANGLE_TABLE
    for (int s = 0; s < ANGLE_SCALES; ++s) {
        // DegToRad and the scale are monotonic, so the draw lies next to this estimate.
        double estimate = angle / DegToRad(ANGLE_SCALE_DEGREES[s] / RANDOM_DRAWS);
        // The negated test also turns away NaN, and it keeps the cast below within int. For 90
        // degrees the 6-degree scale estimates 491520 and is skipped; the 360-degree scale gives
        // 8192, so draws 8191 to 8193 are tried.
        if (!(estimate > -2 && estimate < RANDOM_DRAWS + 1))
            continue;
        int guess = static_cast<int>(estimate);
        for (int draw = guess - 1; draw <= guess + 1; ++draw) {
            if (draw < 0 || draw >= RANDOM_DRAWS)
                continue;
            // Exact equality can hold because EffectAngle repeats the arithmetic that made the
            // angle; a merely close angle must not take a table value.
            if (EffectAngle(s, draw) == angle) {
                *sine = g_effectAngleSine[s][draw];
                *cosine = g_effectAngleCosine[s][draw];
                return 1;
            }
        }
    }
#else
    (void)angle;
    (void)sine;
    (void)cosine;
#endif
    return 0;
}

double EffectSin(double angle)
{
    double sine, cosine;
    return FindEffectAngle(angle, &sine, &cosine) ? sine : std::sin(angle);
}

double EffectCos(double angle)
{
    double sine, cosine;
    return FindEffectAngle(angle, &sine, &cosine) ? cosine : std::cos(angle);
}

double Distance(double x0, double y0, double x1, double y1)
{
    double dx = x1 - x0;
    double dy = y1 - y0;
    return std::sqrt(dy * dy + dx * dx);
}

double DistanceInt(int x0, int y0, int x1, int y1)
{
    return Distance(static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1),
                    static_cast<double>(y1));
}

void RotatePoint(double cx, double cy, double px, double py, double cosA, double sinA,
                 double* outX, double* outY)
{
    double dx = px - cx;
    double dy = py - cy;
    *outX = cx + (dx * cosA - dy * sinA);
    *outY = cy + (dy * cosA + dx * sinA);
}

void RotatePointByAngle(double cx, double cy, double px, double py, double angle,
                        double* outX, double* outY)
{
    double sinA, cosA;
    // One lookup serves both values.
    if (!FindEffectAngle(angle, &sinA, &cosA)) {
        sinA = std::sin(angle);
        cosA = std::cos(angle);
    }
    RotatePoint(cx, cy, px, py, cosA, sinA, outX, outY);
}

int ProjectPoint(double x, double y, double z, double focal, double* outX, double* outY)
{
    // Written so that a NaN depth fails the test as well.
    if (!(std::fabs(z) >= 1e-8))
        return 0;
    double k = focal / z;
    *outX = k * x;
    *outY = k * y;
    return 1;
}

double DegToRad(double degrees)
{
    return (degrees * 3.141592653589793) * 0.005555555555555556;
}

void SeedRandom(uint32_t seed)
{
    g_randomState = seed;
}

double RandomUnit()
{
    // Unsigned arithmetic wraps modulo 2^32, as the generator needs. From seed 1 the state becomes
    // 2745024, whose upper bits give draw 41.
    g_randomState = g_randomState * 214013u + 2531011u;
    uint32_t draw = (g_randomState >> 16) & 0x7FFFu;
    return UnitOfDraw(draw);
}

double UnitOfDraw(uint32_t draw)
{
    // The factor is a power of two, so the product is exact.
    return static_cast<double>(draw) * (1.0 / 32768.0);
}
