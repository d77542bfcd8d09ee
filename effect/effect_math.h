// Geometry shared by the particles, the glow sprite and the frame cycle, and the effect's own random
// generator. Every result is later truncated to pixels, so each function keeps its exact order of
// arithmetic: a different rounding in the last bit can move a pixel.
#ifndef KOVA_EFFECT_EFFECT_MATH_H
#define KOVA_EFFECT_EFFECT_MATH_H

#include <cstdint>

double Distance(double x0, double y0, double x1, double y1);
double DistanceInt(int x0, int y0, int x1, int y1);

// Turns (px, py) about (cx, cy); positive angles turn from +x towards +y (clockwise on the screen,
// where y grows downward). The point is read before anything is written, so outX and outY may be
// the variables that supplied px and py.
void RotatePoint(double cx, double cy, double px, double py, double cosA, double sinA,
                 double* outX, double* outY);
void RotatePointByAngle(double cx, double cy, double px, double py, double angle,
                        double* outX, double* outY);

// Perspective projection: (focal / z) * x and (focal / z) * y. Returns 0 and writes nothing when z
// is within 1e-8 of zero or not a number; a negative z projects mirrored.
int ProjectPoint(double x, double y, double z, double focal, double* outX, double* outY);

double DegToRad(double degrees);

// The only random source of the effect: a 32-bit linear congruential generator whose draws are
// 15 bits wide. RandomUnit returns draw / 32768, in [0, 32767/32768].
void SeedRandom(uint32_t seed);
double RandomUnit();

#endif
