// Ticks against an absolute clock, so that the time a tick takes does not add up: each is due one
// interval after the one before, and after a stall the next is due one interval on from then, with
// no burst to catch up.
#ifndef KOVA_POSIX_PACING_H
#define KOVA_POSIX_PACING_H

class CPacer {
public:
    CPacer() : m_interval(0), m_due(0) {}

    // The first tick is due at `now`; the next ones `interval` seconds apart.
    void Start(double now, double interval)
    {
        m_interval = interval;
        m_due = now;
    }
    // After a tick: when the next one is due, never before `now`.
    double Next(double now)
    {
        m_due += m_interval;
        if (m_due < now)
            m_due = now;
        return m_due;
    }

private:
    double m_interval;
    double m_due;
};

#endif
