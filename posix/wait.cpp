#include "posix/wait.h"

#include <cerrno>
#include <ctime>

#include <poll.h>

#include "posix/clock.h"
#include "posix/ending.h"

int WaitForInput(int fd, double deadline)
{
    sigset_t open;
    sigprocmask(SIG_BLOCK, EndingSignals(), &open);
    int result = WAIT_TIMED_OUT;
    for (;;) {
        if (EndingSignalled()) {
            result = WAIT_SIGNALLED;
            break;
        }
        double left = deadline - MonotonicSeconds();
        if (left < 0)
            left = 0;
        timespec t;
        t.tv_sec = static_cast<time_t>(left);
        t.tv_nsec = static_cast<long>((left - t.tv_sec) * 1e9);
        pollfd p = {fd, POLLIN, 0};
        int n = ppoll(&p, 1, &t, &open);
        if (EndingSignalled()) {
            result = WAIT_SIGNALLED;
            break;
        }
        if (n > 0) {
            result = WAIT_READABLE;
            break;
        }
        // Another signal (a child's, a stop and continue) cuts the wait short too: sleep on.
        if (n == 0 || errno != EINTR || left == 0)
            break;
    }
    sigprocmask(SIG_SETMASK, &open, nullptr);
    return result;
}
