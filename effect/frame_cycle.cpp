#include "effect/frame_cycle.h"
#include "effect/frame_boxes.h"

#include <cmath>

#include "effect/drawing_area.h"
#include "effect/effect_math.h"
#include "effect/glow_sprite.h"
#include "effect/particles.h"
#include "effect/platform.h"
#include "surface/lit_tiles.h"
#include "surface/texture_cache.h"
#include "surface/textured_quad.h"

// Constructed in this order, so destroyed sprite first at exit.
CDibImage g_frame;
CDibImage g_sprite;

short g_screenWidth;
short g_screenHeight;

namespace {

const double FOCAL = 100;
// Half the side of a star's square in world units, at any depth.
const double HALF_SIZE = 80;

// What the stars need to know of the sprite, found once it is built: its black corners and core
// are passed over, and distant stars are added from ready-scaled copies.
CTextureCache g_spriteCache;

// Where particle p lands on the screen, relative to the line of sight, and the half-size of its
// square; both passes of a frame compute it the same way.
struct PROJECTION {
    int x;
    int y;
    int r;
};

PROJECTION ProjectParticle(const PARTICLE& p)
{
    // The field keeps every depth at 0.5 or more once it is spawned; the zeros only matter for a
    // frame drawn before that, when every depth is 0 and both projections are refused.
    double px = 0, py = 0, qx = 0, qy = 0;
    ProjectPoint(p.x, p.y, p.z, FOCAL, &px, &py);
    ProjectPoint(p.x + HALF_SIZE, p.y, p.z, FOCAL, &qx, &qy);
    PROJECTION out;
    out.r = static_cast<int>(std::fabs(qx - px));
    // Toward zero on both sides of the centre, before the screen offset is added.
    out.x = static_cast<int>(px);
    out.y = static_cast<int>(py);
    return out;
}

// Every particle's sprite added onto `frame`, the tiles it lights marked in `record`.
void Glows(CDibImage* frame, CLitRecord* record)
{
    int hx = g_screenWidth / 2;
    int hy = g_screenHeight / 2;
    int sw = g_sprite.GetWidth();
    int sh = g_sprite.GetHeight();
    QUAD source = {0, 0, sw - 1, 0, sw - 1, sh - 1, 0, sh - 1};
    LIT_TILES* lit = record->Describes(frame) ? record->Marks() : nullptr;
    for (int n = 1; n <= PARTICLE_COUNT; ++n) {
        PROJECTION s = ProjectParticle(g_particles[n - 1]);
        int left = s.x - s.r + hx;
        int top = s.y - s.r + hy;
        int right = left + 2 * s.r;
        int bottom = top + 2 * s.r;
        QUAD dest = {left, top, right, top, right, bottom, left, bottom};
        AddTexturedQuad(frame, &dest, &g_sprite, &source, &g_spriteCache, lit);
    }
}

// After every glow, so a core blacks out the glows of nearer stars too.
void Cores(CDibImage* frame)
{
    int hx = g_screenWidth / 2;
    int hy = g_screenHeight / 2;
    for (int n = 1; n <= PARTICLE_COUNT; ++n) {
        PROJECTION s = ProjectParticle(g_particles[n - 1]);
        int core = static_cast<int>(static_cast<double>(s.r) * 0.25);
        frame->FillCircle(s.x + hx, s.y + hy, core, 0, 0, 0);
    }
}

}  // namespace

void ClearFrame()
{
    g_lit.Clear(&g_frame);
}

void DrawGlows()
{
    Glows(&g_frame, &g_lit);
}

void DrawCores()
{
    Cores(&g_frame);
}

void StartEffect()
{
    StartEffectSeeded(PlatformMilliseconds());
}

namespace {

// The frame made (bits null) or attached, then as StartEffectSeeded.
void Start(uint32_t seed, unsigned char* bits, int lineBytes)
{
    SeedRandom(seed);
    // Without a frame every drawing operation does nothing and the screen stays black.
    if (bits)
        g_frame.Attach(bits, g_screenWidth, g_screenHeight, lineBytes);
    else
        g_frame.Create(g_screenWidth, g_screenHeight, 24);
    g_lit.Start(&g_frame);
    BuildGlowSprite(40, 128, 256);
    // Without them (no sprite, or no memory) the stars are drawn texel by texel: the same picture.
    g_spriteCache.Build(&g_sprite, g_frame.GetWidth(), g_frame.PixelBytes());
    InitParticles();
}

}  // namespace

void StartEffectSeeded(uint32_t seed)
{
    Start(seed, nullptr, 0);
}

void StartEffectInto(uint32_t seed, unsigned char* bits, int lineBytes)
{
    Start(seed, bits, lineBytes);
}

void DrawFrame()
{
    DrawPictureOn(&g_frame, &g_lit);
    AdvanceParticles();
}

void DrawPictureOn(CDibImage* frame, CLitRecord* lit)
{
    lit->Clear(frame);
    Glows(frame, lit);
    Cores(frame);
}

void RenderFrame(void* hdc)
{
    DrawFrame();
    int w = g_screenWidth;
    int h = g_screenHeight;
    DIB_HEADER header = {};
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;  // positive: the rows are stored bottom-up
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = 0;
    header.biSizeImage = 0;
    header.biXPelsPerMeter = 1;
    header.biYPelsPerMeter = 1;
    // The bottom row comes first in memory, so its address is that of the whole block.
    PlatformPresent(hdc, &header, g_frame.GetLinePtr(h - 1));
}

void StopEffect()
{
    g_spriteCache.Destroy();
    g_lit.Stop();
    g_sprite.Destroy();
    g_frame.Destroy();
}
