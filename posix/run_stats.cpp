#include "posix/run_stats.h"

#include <cstdio>

std::string CRunStats::Report(const char* program, double now) const
{
    double n = m_frames ? static_cast<double>(m_frames) : 1;
    char line[256];
    snprintf(line, sizeof line,
             "%s: %ld frames presented in %.3f s, %.0f pixels sent per frame; CPU per frame: "
             "%.3f ms drawing, %.3f ms converting and sending\n",
             program, m_frames, now - m_start, static_cast<double>(m_pixels) / n,
             1e3 * m_drawCpu / n, 1e3 * m_sendCpu / n);
    return line;
}
