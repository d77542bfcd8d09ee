// The clocks of the Linux front ends, in seconds as doubles.
#ifndef KOVA_POSIX_CLOCK_H
#define KOVA_POSIX_CLOCK_H

// The monotonic clock: what the pacing and the waits' deadlines are measured against.
double MonotonicSeconds();
// CPU time of the calling thread: what a piece of work cost, waits left out.
double ThreadCpuSeconds();
// CPU time of the whole process, user and system.
double ProcessCpuSeconds();

#endif
