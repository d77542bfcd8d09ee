// --stats: what a run presented and what it cost, counted from its start to its end whatever the
// window does in between (a new size starts the effect over, not the counts).
#ifndef KOVA_POSIX_RUN_STATS_H
#define KOVA_POSIX_RUN_STATS_H

#include <cstdint>
#include <string>

class CRunStats {
public:
    CRunStats() : m_start(0), m_frames(0), m_pixels(0), m_drawCpu(0), m_sendCpu(0) {}

    void Start(double now) { m_start = now; }
    // A frame presented, of `pixels` pixels sent.
    void CountFrame(int64_t pixels)
    {
        ++m_frames;
        m_pixels += pixels;
    }
    // CPU seconds spent drawing, and converting and sending.
    void AddCpu(double drawing, double sending)
    {
        m_drawCpu += drawing;
        m_sendCpu += sending;
    }

    long Frames() const { return m_frames; }
    // The report for standard error, one line, prefixed "`program`: ", up to `now`.
    std::string Report(const char* program, double now) const;

private:
    double m_start;
    long m_frames;
    int64_t m_pixels;
    double m_drawCpu;
    double m_sendCpu;
};

#endif
