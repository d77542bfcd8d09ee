#include "posix/stepping.h"

#include "effect/frame_boxes.h"
#include "effect/frame_cycle.h"
#include "effect/particles.h"

const double CStepClock::MIN_INTERVAL = 0.001;

namespace {

const double NEVER = 86400;

}  // namespace

CStepClock::CStepClock() : m_interval(MIN_INTERVAL), m_due(0), m_step(0), m_last(0)
{
}

void CStepClock::Start(double now, double interval, int last)
{
    m_interval = interval < MIN_INTERVAL ? MIN_INTERVAL : interval;
    m_step = 1;
    m_last = last;
    m_due = Stopped() ? now + NEVER : now + m_interval;
}

int CStepClock::Take(double now)
{
    int taken = 0;
    while (!Stopped() && m_due <= now) {
        if (taken == MAX_BEHIND) {
            m_due = now + m_interval;
            break;
        }
        AdvanceParticles();
        ++m_step;
        ++taken;
        m_due = Stopped() ? now + NEVER : m_due + m_interval;
    }
    return taken;
}

void DrawStep()
{
    DrawPictureOn(&g_frame, &g_lit);
}
