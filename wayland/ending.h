// How kova-wayland ends on a signal and waits: SIGTERM, SIGINT and SIGHUP end it with 0, at its
// next wait or, where a call is held up (the compositor stopped), by a deadline soon after.
#ifndef KOVA_WAYLAND_ENDING_H
#define KOVA_WAYLAND_ENDING_H

// In every process of the program, again in each child (a timer is not inherited).
void InstallEnding();
int Signalled();

enum { WAIT_READABLE, WAIT_TIMED_OUT, WAIT_SIGNALLED };
// Until `fd` is readable, `deadline` (monotonic seconds; 0 for none) or an ending signal.
int WaitOn(int fd, double deadline);

double Now();

#endif
