#include "posix/clock.h"

#include <ctime>

#include <sys/resource.h>

namespace {

double Read(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

}  // namespace

double MonotonicSeconds()
{
    return Read(CLOCK_MONOTONIC);
}

double ThreadCpuSeconds()
{
    return Read(CLOCK_THREAD_CPUTIME_ID);
}

double ProcessCpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}
