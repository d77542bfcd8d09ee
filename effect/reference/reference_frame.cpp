/*
 * Draws the frame cycle's picture a second way, with the reference surface operations, a full
 * clear and neither tile record nor sprite cache. It reads the same particles, sprite and screen
 * size, so the effect must have been started. It does not move the particles: to show the same
 * positions as DrawFrame, it has to run before DrawFrame advances them.
 */
#include "effect/reference/reference_frame.h"

#include <cmath>

#include "effect/drawing_area.h"
#include "effect/effect_math.h"
#include "effect/glow_sprite.h"
#include "effect/particles.h"
#include "surface/reference/reference_surface.h"

namespace {

// Particle n's projected centre and the projected x of the point 80 units to its right. A refused
// projection leaves zeros, as the frame cycle's does.
void Project(const PARTICLE& p, double* px, double* py, double* qx)
{
    double qy = 0;
    *px = 0;
    *py = 0;
    *qx = 0;
    ProjectPoint(p.x, p.y, p.z, 100, px, py);
    ProjectPoint(p.x + 80, p.y, p.z, 100, qx, &qy);
}

}  // namespace

void RefClearFrame(CDibImage* frame)
{
    RefFillRect(frame, 0, 0, g_screenWidth - 1, g_screenHeight - 1, 0, 0, 0);
}

void RefDrawGlows(CDibImage* frame)
{
    int hx = g_screenWidth / 2;
    int hy = g_screenHeight / 2;
    int sw = g_sprite.GetWidth();
    int sh = g_sprite.GetHeight();
    QUAD source = {0, 0, sw - 1, 0, sw - 1, sh - 1, 0, sh - 1};
    for (int n = 1; n <= PARTICLE_COUNT; ++n) {
        double px, py, qx;
        Project(g_particles[n - 1], &px, &py, &qx);
        // A particle at x = 0 and depth 400 gets 80 * 100 / 400 = 20, a square 40 pixels from edge
        // to edge.
        int r = static_cast<int>(std::fabs(qx - px));
        // Cut toward zero before the offset is added: with hx = 100, -3.7 lands on 97, where
        // adding first would give 96.
        int left = static_cast<int>(px) - r + hx;
        int top = static_cast<int>(py) - r + hy;
        int right = left + 2 * r;
        int bottom = top + 2 * r;
        QUAD dest = {left, top, right, top, right, bottom, left, bottom};
        RefAddTexturedQuad(frame, &dest, &g_sprite, &source);
    }
}

void RefDrawCores(CDibImage* frame)
{
    int hx = g_screenWidth / 2;
    int hy = g_screenHeight / 2;
    // A pass of its own, since a core must also cover the glows of particles with higher numbers.
    for (int n = 1; n <= PARTICLE_COUNT; ++n) {
        double px, py, qx;
        Project(g_particles[n - 1], &px, &py, &qx);
        int r = static_cast<int>(std::fabs(qx - px));
        int core = static_cast<int>(static_cast<double>(r) * 0.25);
        RefFillCircle(frame, static_cast<int>(px) + hx, static_cast<int>(py) + hy, core, 0, 0, 0);
    }
}

void RefDrawFrame(CDibImage* frame)
{
    RefClearFrame(frame);
    RefDrawGlows(frame);
    RefDrawCores(frame);
}
