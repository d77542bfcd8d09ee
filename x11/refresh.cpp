#include "x11/refresh.h"

#include <X11/extensions/Xpresent.h>

// Three refreshes at 30 a second and more: longer than any server keeps a notice that comes.
const double CRefreshClock::PATIENCE = 0.1;

CRefreshClock::CRefreshClock()
    : m_display(nullptr), m_window(0), m_opcode(0), m_eventId(0), m_started(0), m_silent(0),
      m_asked(0), m_presenting(0), m_late(0), m_ready(0), m_misses(0), m_askedAt(0), m_serial(0),
      m_msc(0), m_notices(0)
{
}

int CRefreshClock::Start(Display* display, Window window)
{
    Stop();
    int event = 0, error = 0;
    if (!XPresentQueryExtension(display, &m_opcode, &event, &error))
        return 0;
    m_display = display;
    m_window = window;
    m_eventId = XPresentSelectInput(display, window, PresentCompleteNotifyMask);
    m_started = 1;
    m_silent = 0;
    m_asked = 0;
    m_presenting = 0;
    m_late = 0;
    m_ready = 0;
    m_misses = 0;
    m_msc = 0;
    m_notices = 0;
    return 1;
}

void CRefreshClock::Stop()
{
    if (m_started && m_eventId)
        XPresentFreeInput(m_display, m_window, m_eventId);
    m_started = 0;
    m_eventId = 0;
    m_asked = 0;
    m_presenting = 0;
    m_ready = 0;
}

void CRefreshClock::Ask(double now)
{
    if (!Asking() || m_asked || m_ready)
        return;
    // The first asks for the refresh counter as it stands (a target already past comes at once);
    // each later one for the refresh after the last that came.
    // Sent with the next requests, or by the wait's flush.
    XPresentNotifyMSC(m_display, m_window, ++m_serial, m_msc ? m_msc + 1 : 0, 0, 0);
    m_asked = 1;
    m_presenting = 0;
    m_askedAt = now;
}

uint32_t CRefreshClock::Presenting(double now)
{
    // A notice asked for before is superseded: its event no longer matches the serial.
    m_asked = 1;
    m_presenting = 1;
    m_ready = 0;
    m_askedAt = now;
    return ++m_serial;
}

int CRefreshClock::TakeLate()
{
    int late = m_late;
    m_late = 0;
    return late;
}

int CRefreshClock::Handle(XEvent* e)
{
    if (!m_started || e->type != GenericEvent || e->xcookie.extension != m_opcode)
        return 0;
    if (!XGetEventData(m_display, &e->xcookie))
        return 1;
    if (e->xcookie.evtype == PresentCompleteNotify) {
        auto* c = static_cast<XPresentCompleteNotifyEvent*>(e->xcookie.data);
        if (c->window == m_window && c->serial_number == m_serial && m_asked) {
            m_msc = c->msc;
            m_asked = 0;
            m_presenting = 0;
            m_ready = 1;
            ++m_notices;
        } else if (c->kind == PresentCompleteKindPixmap && c->window == m_window) {
            m_late = 1;
        }
    }
    XFreeEventData(m_display, &e->xcookie);
    return 1;
}

double CRefreshClock::Deadline() const
{
    return Asking() && m_asked ? m_askedAt + PATIENCE : 0;
}

void CRefreshClock::Expire()
{
    // A server under load may keep the first notice a while: only several missed in a row with
    // none ever come say that none will.
    if (!m_notices && ++m_misses >= MISSES_FOR_SILENCE)
        m_silent = 1;
    m_asked = 0;
    m_presenting = 0;
    m_ready = 1;
}
