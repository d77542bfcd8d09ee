#include "posix/ending.h"

#include <cerrno>
#include <ctime>

#include <pthread.h>
#include <unistd.h>

#include "cli/standard_output.h"

namespace {

const long DEADLINE_NS = 50 * 1000 * 1000;
const int ENDING[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t g_signalled;
void (*volatile g_cleanup)();
timer_t g_deadline;  // ends the process soon after an ending signal, wherever it is
int g_haveDeadline;
sigset_t g_ending;

// Ends the process at once, from a signal handler: only calls that are safe there.
void EndNow()
{
    void (*cleanup)() = g_cleanup;
    if (cleanup)
        cleanup();
    _exit(0);
}

void OnDeadline(int)
{
    EndNow();
}

void OnSignal(int)
{
    int saved = errno;
    if (!g_signalled) {
        g_signalled = 1;
        itimerspec soon = {};
        soon.it_value.tv_nsec = DEADLINE_NS;
        if (!g_haveDeadline || timer_settime(g_deadline, 0, &soon, nullptr) != 0)
            EndNow();
    }
    errno = saved;
}

void CreateDeadline()
{
    sigevent expiry = {};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = SIGALRM;
    g_haveDeadline = timer_create(CLOCK_MONOTONIC, &expiry, &g_deadline) == 0;
}

void InstallEnding()
{
    OpenClosedStandardDescriptors();
    signal(SIGPIPE, SIG_IGN);
    sigemptyset(&g_ending);
    for (int s : ENDING)
        sigaddset(&g_ending, s);
    CreateDeadline();
    // A child of fork keeps the handlers but not the timer: it gets one of its own.
    pthread_atfork(nullptr, nullptr, CreateDeadline);
    struct sigaction action = {};
    action.sa_handler = OnDeadline;
    sigaction(SIGALRM, &action, nullptr);
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    for (int s : ENDING)
        sigaction(s, &action, nullptr);
}

}  // namespace

// Runs before any constructor. The linker keeps this entry only with this object, which it takes
// from the library for the functions below: every program that waits through posix/wait.h has them.
__attribute__((used, section(".preinit_array"))) void (*g_installEnding)() = InstallEnding;

int EndingSignalled()
{
    return g_signalled;
}

const sigset_t* EndingSignals()
{
    return &g_ending;
}

void SetEndingCleanup(void (*cleanup)())
{
    g_cleanup = cleanup;
}

void UseDefaultEnding()
{
    for (int s : ENDING)
        signal(s, SIG_DFL);
}
