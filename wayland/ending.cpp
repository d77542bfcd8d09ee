#include "wayland/ending.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <poll.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_signalled;
timer_t g_deadline;
int g_haveDeadline;

void OnDeadline(int)
{
    _exit(0);
}

void OnSignal(int)
{
    int saved = errno;
    if (!g_signalled) {
        g_signalled = 1;
        itimerspec soon = {};
        soon.it_value.tv_nsec = 50 * 1000 * 1000;
        if (!g_haveDeadline || timer_settime(g_deadline, 0, &soon, nullptr) != 0)
            _exit(0);
    }
    errno = saved;
}

sigset_t EndingSignals()
{
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGHUP);
    return s;
}

}  // namespace

void InstallEnding()
{
    signal(SIGPIPE, SIG_IGN);
    sigevent expiry = {};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = SIGALRM;
    g_haveDeadline = timer_create(CLOCK_MONOTONIC, &expiry, &g_deadline) == 0;
    struct sigaction action = {};
    action.sa_handler = OnDeadline;
    sigaction(SIGALRM, &action, nullptr);
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

int Signalled()
{
    return g_signalled;
}

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

int WaitOn(int fd, double deadline)
{
    sigset_t ending = EndingSignals(), open;
    sigprocmask(SIG_BLOCK, &ending, &open);
    int result = WAIT_SIGNALLED;
    if (!g_signalled) {
        timespec t, *timeout = nullptr;
        if (deadline > 0) {
            double left = deadline - Now();
            if (left < 0)
                left = 0;
            t.tv_sec = static_cast<time_t>(left);
            t.tv_nsec = static_cast<long>((left - t.tv_sec) * 1e9);
            timeout = &t;
        }
        pollfd p = {fd, POLLIN, 0};
        int n = ppoll(&p, 1, timeout, &open);
        result = g_signalled ? WAIT_SIGNALLED : n > 0 ? WAIT_READABLE : WAIT_TIMED_OUT;
    }
    sigprocmask(SIG_SETMASK, &open, nullptr);
    return result;
}
