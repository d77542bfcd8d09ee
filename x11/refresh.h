// When the window's display next refreshes, through the Present extension: a notice asked for
// the next refresh (PresentNotifyMSC) comes as a complete event when it has happened, and a frame
// sent then is shown at the refresh after. A frame presented for the next refresh (XPresentPixmap)
// asks too: its complete event says the refresh came and the frame has been copied. Where the
// server has no Present, or its notices never come, the hack paces its frames by the clock
// instead.
#ifndef KOVA_X11_REFRESH_H
#define KOVA_X11_REFRESH_H

#include <cstdint>

#include <X11/Xlib.h>

class CRefreshClock {
public:
    CRefreshClock();

    // Selects the window's complete events. Returns 0 when the server has no Present.
    int Start(Display* display, Window window);
    void Stop();

    // Whether frames follow the refreshes: Present is there and its notices come. Until the
    // first has come, frames follow the clock.
    int Active() const { return Asking() && m_notices > 0; }
    // Whether notices are asked for: Present is there, and not found silent.
    int Asking() const { return m_started && !m_silent; }

    // Asks for a notice at the next refresh, unless one is asked for or has come.
    void Ask(double now);
    // The serial for a frame presented now, which asks for the notice in place of Ask.
    uint32_t Presenting(double now);
    // Whether the notice awaited is a presentation's: its frame's image is still the server's.
    int AwaitsPresentation() const { return m_asked && m_presenting; }
    // Whether a presentation given up by Expire has completed since the last call: it copied
    // what the image held then.
    int TakeLate();

    // Handles `e` if it is a notice of this clock's (returns 1), and reads it.
    int Handle(XEvent* e);
    // Whether a refresh has come since the last frame was sent; Taken says one was.
    int Ready() const { return m_ready; }
    void Taken() { m_ready = 0; }

    // When to stop waiting for the notice asked for (then Expire), or 0 when none is awaited.
    double Deadline() const;
    // A notice that did not come in time counts as come, so that frames go on by the clock; one
    // that never came at all since Start, MISSES_FOR_SILENCE times in a row, ends the pacing by
    // refreshes.
    void Expire();

    // Refreshes counted by the notices.
    int64_t Notices() const { return m_notices; }

    static const double PATIENCE;
    static constexpr int MISSES_FOR_SILENCE = 5;

private:
    Display* m_display;
    Window m_window;
    int m_opcode;
    unsigned long m_eventId;
    int m_started;
    int m_silent;
    int m_asked;
    int m_presenting;
    int m_late;
    int m_ready;
    int m_misses;
    double m_askedAt;
    uint32_t m_serial;
    uint64_t m_msc;
    int64_t m_notices;
};

#endif
