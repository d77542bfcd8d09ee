/*
 * Checks how particles are spawned, turned and moved closer, and how many random draws that takes.
 * A spawn takes five draws in the order x, y, z, turn, speed, so tests reseed the shared generator
 * and replay the draws to get the expected values. RespawnParticle takes particle numbers from 1,
 * while g_particles is indexed from 0. Freeze gives a field in which only the particles a test
 * sets afterwards can move or respawn.
 */
#include "effect/particles.h"

#include <cmath>

#include <gtest/gtest.h>

#include "effect/drawing_area.h"
#include "effect/effect_math.h"

namespace {

// 32767 / 32768; a draw stays below 1, so the upper end of a spawn range is not reached.
const double LARGEST_DRAW = 0.999969482421875;

class ParticleField : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_screenWidth = 800;
        g_screenHeight = 600;
    }

    // Every particle still, far away and off the line of sight: nothing moves, nothing respawns.
    static void Freeze()
    {
        for (PARTICLE& p : g_particles)
            p = PARTICLE{100, -50, 450, 0, 0};
    }

    // The value the generator gives after `skip` draws from `seed`.
    static double DrawAfter(uint32_t seed, int skip)
    {
        SeedRandom(seed);
        for (int i = 0; i < skip; ++i)
            RandomUnit();
        return RandomUnit();
    }
};

// Seeds chosen so that one given draw of the five is the smallest, middle or largest value; the
// field it feeds must then come out exactly as listed (800 x 600).
struct SPAWN_CASE {
    uint32_t seed;
    int field;  // 0 x, 1 y, 2 z, 3 turn, 4 speed
    double draw;
    double expected;
};

// At 800 x 600 the values follow x = (draw - 0.5) * 2400, y = (draw - 0.5) * 1800, z = 400 + 100 *
// draw, turn = 6 * draw and speed = 0.5 + 6 * draw; the largest draw gives x = 2399.927 - 1200 =
// 1199.927.
const SPAWN_CASE SPAWN_CASES[] = {
    {20057, 0, 0.0, -1200},
    {15040, 0, 0.5, 0},
    {30091, 0, LARGEST_DRAW, 1199.9267578125},
    {34205, 1, 0.0, -900},
    {14116, 1, 0.5, 0},
    {32638, 1, LARGEST_DRAW, 899.945068359375},
    {1646, 2, 0.0, 400},
    {18814, 2, 0.5, 450},
    {1967, 2, LARGEST_DRAW, 499.9969482421875},
    {46822, 3, 0.0, 0},
    {37123, 3, 0.5, 3},
    {13251, 3, LARGEST_DRAW, 5.99981689453125},
    {12157, 4, 0.0, 0.5},
    {29733, 4, 0.5, 3.5},
    {34484, 4, LARGEST_DRAW, 6.49981689453125},
};

TEST_F(ParticleField, SpawnFormulas)
{
    for (const SPAWN_CASE& c : SPAWN_CASES) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " field " << c.field);
        ASSERT_EQ(DrawAfter(c.seed, c.field), c.draw);
        SeedRandom(c.seed);
        RespawnParticle(5);
        const PARTICLE& p = g_particles[4];
        const double fields[] = {p.x, p.y, p.z, p.turn, p.speed};
        EXPECT_EQ(fields[c.field], c.expected);
    }
}

TEST_F(ParticleField, SpawnScalesWithDrawingArea)
{
    g_screenWidth = 1365;
    g_screenHeight = 31;
    SeedRandom(20057);  // first draw 0
    RespawnParticle(1);
    EXPECT_EQ(g_particles[0].x, -1.5 * 1365);
    SeedRandom(34205);  // second draw 0
    RespawnParticle(1);
    // This is -46.5: an odd height shows that the half is kept, not cut to an integer.
    EXPECT_EQ(g_particles[0].y, -1.5 * 31);
}

TEST_F(ParticleField, RespawnTouchesOnlyItsParticleAndDrawsFive)
{
    Freeze();
    SeedRandom(99);
    RespawnParticle(200);
    double next = RandomUnit();
    EXPECT_EQ(next, DrawAfter(99, 5));
    // Stops one short, since particle 200 is the last and the one respawned.
    for (int n = 1; n < PARTICLE_COUNT; ++n)
        EXPECT_EQ(g_particles[n - 1].z, 450) << "particle " << n;
    EXPECT_NE(g_particles[199].z, 450);
}

TEST_F(ParticleField, InitMakesThousandDrawsParticleOneFirst)
{
    SeedRandom(7);
    InitParticles();
    double next = RandomUnit();
    EXPECT_EQ(next, DrawAfter(7, 1000));
    PARTICLE field[PARTICLE_COUNT];
    for (int n = 0; n < PARTICLE_COUNT; ++n)
        field[n] = g_particles[n];
    SeedRandom(7);
    // Respawning particle 1 again and again replays the sequence: pass n uses draws 5n - 4 to 5n,
    // the ones that filled particle n. The field was copied first because each pass overwrites
    // g_particles[0].
    for (int n = 1; n <= PARTICLE_COUNT; ++n) {
        RespawnParticle(1);
        EXPECT_EQ(g_particles[0].x, field[n - 1].x) << "particle " << n;
        EXPECT_EQ(g_particles[0].speed, field[n - 1].speed) << "particle " << n;
    }
    for (const PARTICLE& p : field) {
        EXPECT_GE(p.z, 400);
        EXPECT_LT(p.z, 500);
    }
}

TEST_F(ParticleField, DepthExactlyHalfSurvivesBelowRespawns)
{
    Freeze();
    g_particles[6] = PARTICLE{10, 20, 1.0, 0, 0.5};
    SeedRandom(42);
    AdvanceParticles();
    EXPECT_EQ(g_particles[6].z, 0.5);
    EXPECT_EQ(g_particles[6].x, 10);
    double next = RandomUnit();
    EXPECT_EQ(next, DrawAfter(42, 0)) << "no particle may have drawn";

    // The check above moved the generator on, so it is restarted for the respawn.
    SeedRandom(42);
    AdvanceParticles();  // 0.5 - 0.5 = 0: respawned
    PARTICLE respawned = g_particles[6];
    SeedRandom(42);
    RespawnParticle(7);
    EXPECT_EQ(respawned.x, g_particles[6].x);
    EXPECT_EQ(respawned.z, g_particles[6].z);
    EXPECT_GE(respawned.z, 400);
}

TEST_F(ParticleField, RespawnsDrawInParticleOrderAndDoNotMoveAgain)
{
    Freeze();
    // 0.6 - 0.5 = 0.1 and 0.7 - 0.5 = 0.2 are both below 0.5, so both respawn in one step. A
    // second move after the spawn would show as a z lower by the new speed.
    g_particles[2] = PARTICLE{0, 0, 0.6, 1, 0.5};
    g_particles[8] = PARTICLE{0, 0, 0.7, 2, 0.5};
    SeedRandom(1234);
    AdvanceParticles();
    PARTICLE third = g_particles[2];
    PARTICLE ninth = g_particles[8];
    // Fresh from the spawn, straight from the draws: 1 to 5 for particle 3, 6 to 10 for particle 9.
    SeedRandom(1234);
    RespawnParticle(3);
    RespawnParticle(9);
    const PARTICLE* expect[] = {&g_particles[2], &g_particles[8]};
    const PARTICLE* got[] = {&third, &ninth};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i]->x, expect[i]->x);
        EXPECT_EQ(got[i]->y, expect[i]->y);
        EXPECT_EQ(got[i]->z, expect[i]->z);
        EXPECT_EQ(got[i]->turn, expect[i]->turn);
        EXPECT_EQ(got[i]->speed, expect[i]->speed);
    }
}

TEST_F(ParticleField, MotionTurnsThenApproaches)
{
    Freeze();
    g_particles[0] = PARTICLE{100, 0, 300, 90, 2.5};
    g_particles[1] = PARTICLE{0, 0, 300, 5, 1};       // on the line of sight
    g_particles[2] = PARTICLE{-37.25, 11.5, 300, 0, 1};  // turn 0: cosine 1, sine 0
    AdvanceParticles();
    double x = 100, y = 0;
    RotatePointByAngle(0, 0, x, y, DegToRad(90), &x, &y);
    EXPECT_EQ(g_particles[0].x, x);
    EXPECT_EQ(g_particles[0].y, y);
    EXPECT_EQ(g_particles[0].z, 297.5);
    EXPECT_EQ(g_particles[1].x, 0);
    EXPECT_EQ(g_particles[1].y, 0);
    EXPECT_EQ(g_particles[2].x, -37.25);
    EXPECT_EQ(g_particles[2].y, 11.5);
}

TEST_F(ParticleField, TurningKeepsDistanceFromLineOfSight)
{
    Freeze();
    // Speed 0 keeps the particle from respawning, and the turn is the largest a spawn can give.
    // The distance of (300, -400) is 500, and 5000 rotations may shift it by no more than 1e-9
    // through rounding.
    g_particles[0] = PARTICLE{300, -400, 1e9, 5.99981689453125, 0};
    for (int frame = 0; frame < 5000; ++frame)
        AdvanceParticles();
    EXPECT_NEAR(std::hypot(g_particles[0].x, g_particles[0].y), 500, 1e-9);
}

}  // namespace
