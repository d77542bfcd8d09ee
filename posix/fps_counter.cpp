#include "posix/fps_counter.h"

#include <cstdio>

#include "posix/clock.h"

CFpsCounter::CFpsCounter() : m_since(0), m_cpuSince(0), m_frames(0), m_line()
{
}

void CFpsCounter::Start(double now)
{
    m_since = now;
    m_cpuSince = ProcessCpuSeconds();
    m_frames = 0;
    snprintf(m_line[0], sizeof m_line[0], "FPS:  ...");
    snprintf(m_line[1], sizeof m_line[1], "Load: ...");
}

void CFpsCounter::Count(int presented, double now)
{
    m_frames += presented;
    if (now - m_since < 1)
        return;
    double cpu = ProcessCpuSeconds();
    double seconds = now - m_since;
    snprintf(m_line[0], sizeof m_line[0], "FPS:  %.1f", m_frames / seconds);
    snprintf(m_line[1], sizeof m_line[1], "Load: %.1f%%", 100 * (cpu - m_cpuSince) / seconds);
    m_since = now;
    m_cpuSince = cpu;
    m_frames = 0;
}
