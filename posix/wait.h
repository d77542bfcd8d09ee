// The one wait of the Linux front ends' main loops: for a descriptor to become readable (the
// display's connection), for a deadline, or for an ending signal (posix/ending.h), whichever comes
// first. The ending signals are let in only while it sleeps, and one that arrived just before the
// wait still cuts it short.
#ifndef KOVA_POSIX_WAIT_H
#define KOVA_POSIX_WAIT_H

enum { WAIT_READABLE, WAIT_TIMED_OUT, WAIT_SIGNALLED };

// Waits until `fd` is readable (or hung up, or in error: a read then says what happened), until
// `deadline` on the monotonic clock (posix/clock.h) has passed, or until an ending signal has come
// (before or during the wait). A deadline already past still looks at `fd` once; with a negative
// `fd` only the clock and the signals count.
int WaitForInput(int fd, double deadline);

#endif
