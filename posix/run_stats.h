// --stats: what a run did and what it cost, counted from its start to its end whatever the window
// does in between (a new size starts the effect over, not the counts): the field's steps, the
// frames presented and the pixels sent in them.
#ifndef KOVA_POSIX_RUN_STATS_H
#define KOVA_POSIX_RUN_STATS_H

#include <cstdint>
#include <string>

class CRunStats {
public:
    CRunStats() : m_start(0), m_steps(0), m_frames(0), m_atRefresh(0), m_pixels(0), m_moveCpu(0),
                  m_drawCpu(0), m_sendCpu(0) {}

    void Start(double now) { m_start = now; }
    // Steps of the field, with the CPU seconds their motion took.
    void CountSteps(int steps, double moving)
    {
        m_steps += steps;
        m_moveCpu += moving;
    }
    // A frame presented, of `pixels` pixels sent; `atRefresh` where it was handed to the
    // display's next refresh rather than put into the window at once.
    void CountFrame(int64_t pixels, int atRefresh = 0)
    {
        ++m_frames;
        m_pixels += pixels;
        m_atRefresh += atRefresh ? 1 : 0;
    }
    // CPU seconds spent drawing, and converting and sending.
    void AddCpu(double drawing, double sending)
    {
        m_drawCpu += drawing;
        m_sendCpu += sending;
    }

    long Steps() const { return m_steps; }
    long Frames() const { return m_frames; }
    long AtRefresh() const { return m_atRefresh; }
    // The report for standard error, one line, prefixed "`program`: ", up to `now`.
    std::string Report(const char* program, double now) const;
    // How the frames went, one line: "`program`: F frames presented at a refresh, P put".
    std::string WaysReport(const char* program) const;

private:
    double m_start;
    long m_steps;
    long m_frames;
    long m_atRefresh;
    int64_t m_pixels;
    double m_moveCpu;
    double m_drawCpu;
    double m_sendCpu;
};

#endif
