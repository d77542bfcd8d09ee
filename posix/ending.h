// How the Linux front ends end on a signal. SIGTERM, SIGINT and SIGHUP end the program with 0 from
// its first moments: handlers installed before any constructor of the program or its libraries
// run. The first such signal sets the flag the waits look at (posix/wait.h), so the main loop ends
// at its next wait and tidies up; it also arms a deadline, 50 ms later, that ends the process
// wherever it is, since a call into a display server that is stopped or grabbed never comes back
// to a wait. Before all that, descriptors 0, 1 and 2 that came closed are opened on /dev/null
// (cli/standard_output.h), so that no file or connection takes their place. SIGPIPE is ignored: a write to a connection the server closed fails, and the caller
// sees it.
#ifndef KOVA_POSIX_ENDING_H
#define KOVA_POSIX_ENDING_H

#include <csignal>

// Whether an ending signal has arrived.
int EndingSignalled();

// The signals that end the program, for a wait that lets them in only while it sleeps.
const sigset_t* EndingSignals();

// `cleanup` runs in the signal handler that ends the process, just before it does: it may make
// only the calls that are safe there. Null for none.
void SetEndingCleanup(void (*cleanup)());

// The ending signals back to their default actions, for work that must finish or be killed
// outright (the deadline would cut it short).
void UseDefaultEnding();

#endif
