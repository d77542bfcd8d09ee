// The star field: 200 points in front of the viewer, each turning about the line of sight at its own
// rate and approaching at its own speed. World x grows to the right, y downward, z is the depth;
// at depth 100 one world unit projects onto one pixel.
#ifndef KOVA_EFFECT_PARTICLES_H
#define KOVA_EFFECT_PARTICLES_H

struct PARTICLE {
    double x;
    double y;
    double z;
    double turn;   // degrees per frame, positive clockwise on the screen
    double speed;  // decrease of z per frame
};

const int PARTICLE_COUNT = 200;

// Particle number n (1..PARTICLE_COUNT) is g_particles[n - 1]; the field is always walked from
// number 1 upward, which fixes the order of the random draws.
extern PARTICLE g_particles[PARTICLE_COUNT];

// Gives particle n (1..PARTICLE_COUNT) a new random place far away, scaled to the drawing area:
// five draws, one per field.
void RespawnParticle(int n);
void InitParticles();
// Turns, approaches, and replaces every particle that has come nearer than depth 0.5.
void AdvanceParticles();

#endif
