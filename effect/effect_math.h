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

// The effect turns by no other angles than DegToRad(RandomUnit() * scale), with one of these
// scales: a star's turn per frame, and a ray of the glow sprite (its upright cross included).
const double TURN_DEGREES = 6;
const double RAY_DEGREES = 360;
const int ANGLE_SCALES = 2;
const double ANGLE_SCALE_DEGREES[ANGLE_SCALES] = {TURN_DEGREES, RAY_DEGREES};
const int RANDOM_DRAWS = 32768;

// The sine and cosine the effect turns by. Pictures are defined by the native build's libm; where
// another libm may round an angle otherwise (the WebAssembly build's, KOVA_ANGLE_TABLE), each of
// the effect's own angles is looked up in a table the native build computed, and any other angle
// goes to the libm.
double EffectSin(double angle);
double EffectCos(double angle);
// The effect's angle of a draw (0..RANDOM_DRAWS - 1) at ANGLE_SCALE_DEGREES[scale]:
// DegToRad(UnitOfDraw(draw) * ANGLE_SCALE_DEGREES[scale]).
double EffectAngle(int scale, int draw);
// 1 with the table's values when `angle` is the EffectAngle of a draw at a scale; 0 without a
// table or for any other angle.
int FindEffectAngle(double angle, double* sine, double* cosine);

// The only random source of the effect: a 32-bit linear congruential generator whose draws are
// 15 bits wide. RandomUnit returns draw / 32768, in [0, 32767/32768].
void SeedRandom(uint32_t seed);
double RandomUnit();
// The value RandomUnit returns for the 15-bit draw `draw`.
double UnitOfDraw(uint32_t draw);

#endif
