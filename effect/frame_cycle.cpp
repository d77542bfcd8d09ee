#include "effect/frame_cycle.h"
#include "effect/frame_boxes.h"

#include <cmath>

#include "effect/drawing_area.h"
#include "effect/effect_math.h"
#include "effect/glow_sprite.h"
#include "effect/particles.h"
#include "effect/platform.h"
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

// Where the glows drawn on g_frame since it was last cleared lie: one box per square. Outside
// them the frame is still black, so clearing the boxes alone leaves the very bytes that clearing
// the whole frame would. The record belongs to one frame block; for any other (a frame made since,
// or none) and after more boxes than it holds, the whole frame is cleared, as it is when the boxes
// add up to more than the frame. The boxes of the frame before are kept too, for displays that
// keep it and take only what changed.
class CDrawnArea {
public:
    CDrawnArea() : m_bits(nullptr), m_width(0), m_height(0), m_now(0), m_sets() {}

    // For a frame that is black all over, as a new one is.
    void Start(const CDibImage* frame)
    {
        m_bits = frame->GetBits();
        m_width = frame->GetWidth();
        m_height = frame->GetHeight();
        m_now = 0;
        m_sets[0].Reset();
        m_sets[1].Reset();
    }

    void Stop() { Start(&s_noFrame); }

    int Describes(const CDibImage* frame) const
    {
        return m_bits && m_bits == frame->GetBits() && m_width == frame->GetWidth() &&
               m_height == frame->GetHeight();
    }

    // Columns left..right of rows top..bottom may now be lit; the corners may lie anywhere.
    void Add(int left, int top, int right, int bottom)
    {
        if (right < 0 || left >= m_width || bottom < 0 || top >= m_height)
            return;
        BOX_SET& set = m_sets[m_now];
        if (set.count == MAX_BOXES) {
            set.full = 1;
            return;
        }
        PIXEL_RECT& box = set.boxes[set.count++];
        box = {left < 0 ? 0 : left, top < 0 ? 0 : top, right >= m_width ? m_width - 1 : right,
               bottom >= m_height ? m_height - 1 : bottom};
        set.area += static_cast<int64_t>(box.right - box.left + 1) * (box.bottom - box.top + 1);
    }

    // Blacks out what was drawn on; that becomes the frame before, and the new one starts empty.
    void Clear(CDibImage* frame)
    {
        const BOX_SET& set = m_sets[m_now];
        if (IsWhole(set)) {
            frame->FillRect(0, 0, m_width - 1, m_height - 1, 0, 0, 0);
        } else {
            for (const PIXEL_RECT* box = set.boxes; box < set.boxes + set.count; ++box)
                frame->FillRect(box->left, box->top, box->right, box->bottom, 0, 0, 0);
        }
        m_now ^= 1;
        m_sets[m_now].Reset();
    }

    // The whole frame is taken for a frame the record does not describe.
    void Get(int before, const CDibImage* frame, FRAME_BOXES* out) const
    {
        const BOX_SET& set = m_sets[m_now ^ before];
        out->whole = !Describes(frame) || IsWhole(set);
        out->boxes = out->whole ? nullptr : set.boxes;
        out->count = out->whole ? 0 : set.count;
    }

private:
    static const int MAX_BOXES = PARTICLE_COUNT;
    static const CDibImage s_noFrame;

    struct BOX_SET {
        PIXEL_RECT boxes[MAX_BOXES];
        int count;
        int full;  // more boxes were drawn than are kept
        int64_t area;

        void Reset()
        {
            count = 0;
            full = 0;
            area = 0;
        }
    };

    int IsWhole(const BOX_SET& set) const
    {
        return set.full || set.area >= static_cast<int64_t>(m_width) * m_height;
    }

    const unsigned char* m_bits;
    int m_width;
    int m_height;
    int m_now;  // the set of the frame being drawn; the other is the frame before
    BOX_SET m_sets[2];
};

const CDibImage CDrawnArea::s_noFrame;

CDrawnArea g_drawn;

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

}  // namespace

void ClearFrame()
{
    if (g_drawn.Describes(&g_frame)) {
        g_drawn.Clear(&g_frame);
        return;
    }
    g_frame.FillRect(0, 0, g_screenWidth - 1, g_screenHeight - 1, 0, 0, 0);
}

void DrawGlows()
{
    int hx = g_screenWidth / 2;
    int hy = g_screenHeight / 2;
    int sw = g_sprite.GetWidth();
    int sh = g_sprite.GetHeight();
    QUAD source = {0, 0, sw - 1, 0, sw - 1, sh - 1, 0, sh - 1};
    int tracked = g_drawn.Describes(&g_frame);
    int copySides = g_spriteCache.Describes(&g_sprite) ? g_spriteCache.m_copySides : 0;
    for (int n = 1; n <= PARTICLE_COUNT; ++n) {
        PROJECTION s = ProjectParticle(g_particles[n - 1]);
        int left = s.x - s.r + hx;
        int top = s.y - s.r + hy;
        int right = left + 2 * s.r;
        int bottom = top + 2 * s.r;
        QUAD dest = {left, top, right, top, right, bottom, left, bottom};
        AddTexturedQuad(&g_frame, &dest, &g_sprite, &source, &g_spriteCache);
        if (!tracked)
            continue;
        // Where a scaled copy says which part of the square shows lit texels, only that part
        // can have been lit, however the square was drawn.
        PIXEL_RECT lit;
        int side = 2 * s.r;
        if (side >= 1 && side <= copySides) {
            if (g_spriteCache.LitBox(side, &lit))
                g_drawn.Add(left + lit.left, top + lit.top, left + lit.right, top + lit.bottom);
        } else {
            g_drawn.Add(left, top, right, bottom);
        }
    }
}

// After every glow, so a core blacks out the glows of nearer stars too.
void DrawCores()
{
    int hx = g_screenWidth / 2;
    int hy = g_screenHeight / 2;
    for (int n = 1; n <= PARTICLE_COUNT; ++n) {
        PROJECTION s = ProjectParticle(g_particles[n - 1]);
        int core = static_cast<int>(static_cast<double>(s.r) * 0.25);
        g_frame.FillCircle(s.x + hx, s.y + hy, core, 0, 0, 0);
    }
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
    g_drawn.Start(&g_frame);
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

void GetFrameBoxes(FRAME_BOXES* drawn, FRAME_BOXES* before)
{
    g_drawn.Get(0, &g_frame, drawn);
    g_drawn.Get(1, &g_frame, before);
}

void DrawFrame()
{
    ClearFrame();
    DrawGlows();
    DrawCores();
    AdvanceParticles();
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
    g_drawn.Stop();
    g_sprite.Destroy();
    g_frame.Destroy();
}
