#include "effect/particles.h"

#include "effect/drawing_area.h"
#include "effect/effect_math.h"

PARTICLE g_particles[PARTICLE_COUNT];

void RespawnParticle(int n)
{
    PARTICLE& p = g_particles[n - 1];
    double w = g_screenWidth;
    double h = g_screenHeight;
    // Each field takes its draw at once: the order of the draws is part of the picture.
    p.x = ((RandomUnit() - 0.5) * w) * 3;
    p.y = ((RandomUnit() - 0.5) * h) * 3;
    p.z = RandomUnit() * 100 + 400;
    p.turn = RandomUnit() * TURN_DEGREES;
    p.speed = RandomUnit() * 6 + 0.5;
}

void InitParticles()
{
    for (int n = 1; n <= PARTICLE_COUNT; ++n)
        RespawnParticle(n);
}

void AdvanceParticles()
{
    for (int n = 1; n <= PARTICLE_COUNT; ++n) {
        PARTICLE& p = g_particles[n - 1];
        RotatePointByAngle(0, 0, p.x, p.y, DegToRad(p.turn), &p.x, &p.y);
        p.z = p.z - p.speed;
        // Keeps every depth the frame cycle projects at 0.5 or more.
        if (p.z < 0.5)
            RespawnParticle(n);
    }
}
