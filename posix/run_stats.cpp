#include "posix/run_stats.h"

#include <cstdio>

std::string CRunStats::Report(const char* program, double now) const
{
    double frames = m_frames ? static_cast<double>(m_frames) : 1;
    double steps = m_steps ? static_cast<double>(m_steps) : 1;
    char line[320];
    snprintf(line, sizeof line,
             "%s: %ld steps and %ld frames presented in %.3f s, %.0f pixels sent per frame; "
             "CPU per frame: %.3f ms drawing, %.3f ms converting and sending; CPU per step: "
             "%.4f ms moving\n",
             program, m_steps, m_frames, now - m_start, static_cast<double>(m_pixels) / frames,
             1e3 * m_drawCpu / frames, 1e3 * m_sendCpu / frames, 1e3 * m_moveCpu / steps);
    return line;
}

std::string CRunStats::WaysReport(const char* program) const
{
    char line[160];
    snprintf(line, sizeof line, "%s: %ld frames presented at a refresh, %ld put\n", program,
             m_atRefresh, m_frames - m_atRefresh);
    return line;
}
