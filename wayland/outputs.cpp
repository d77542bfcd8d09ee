#include "wayland/outputs.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/epoll.h>
#include <sys/pidfd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wayland-client.h>

#include "effect/platform.h"
#include "posix/clock.h"
#include "posix/ending.h"
#include "posix/wait.h"
#include "wayland/showing.h"

namespace {

struct OUTPUT {
    uint32_t name;  // the wl_output global
    pid_t pid;      // its showing, 0 once that has ended
    int pidfd;
};

struct GLOBALS {
    int compositor;
    int shm;
    int layerShell;
    int base;
    std::vector<uint32_t> outputs;  // offered and not yet shown
};

void OnGlobal(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t)
{
    GLOBALS* g = static_cast<GLOBALS*>(data);
    if (!strcmp(interface, wl_compositor_interface.name))
        g->compositor = 1;
    else if (!strcmp(interface, wl_shm_interface.name))
        g->shm = 1;
    else if (!strcmp(interface, "zwlr_layer_shell_v1"))
        g->layerShell = 1;
    else if (!strcmp(interface, "xdg_wm_base"))
        g->base = 1;
    else if (!strcmp(interface, wl_output_interface.name))
        g->outputs.push_back(name);
}

void OnGlobalRemove(void* data, wl_registry*, uint32_t name)
{
    GLOBALS* g = static_cast<GLOBALS*>(data);
    for (size_t i = 0; i < g->outputs.size(); ++i)
        if (g->outputs[i] == name)
            g->outputs.erase(g->outputs.begin() + static_cast<long>(i));
}

const wl_registry_listener g_registryListener = {OnGlobal, OnGlobalRemove};

int Fail(const char* message)
{
    fprintf(stderr, "kova-wayland: %s\n", message);
    return 1;
}

class CRun {
public:
    CRun(const WAYLAND_RUN& run) : m_run(run), m_display(nullptr), m_epoll(-1), m_started(0), m_useXdg(0) {}
    ~CRun();
    int Run();

private:
    int Start(uint32_t output);
    int Reap();
    void EndAll();

    WAYLAND_RUN m_run;
    wl_display* m_display;
    wl_registry* m_registry = nullptr;
    GLOBALS m_globals = {};
    std::vector<OUTPUT> m_shown;
    int m_epoll;
    uint32_t m_started;  // showings started, which each get their own seed
    int m_useXdg;
    int m_blind = 0;  // a showing without a pidfd (a kernel before 5.3)
};

CRun::~CRun()
{
    for (OUTPUT& o : m_shown)
        if (o.pidfd >= 0)
            close(o.pidfd);
    if (m_epoll >= 0)
        close(m_epoll);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

// A showing for `output` in a child process; 1, or 0 when the process cannot be made.
int CRun::Start(uint32_t output)
{
    SHOWING_SETUP s = {};
    s.output = output;
    s.xdg = m_useXdg;
    s.seed = m_run.saver.haveSeed ? m_run.saver.seed : PlatformMilliseconds() + m_started;
    s.options = &m_run.saver;
    ++m_started;
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0)
        return 0;
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The connection and the descriptors are the first process's.
        close(m_epoll);
        for (OUTPUT& o : m_shown)
            if (o.pidfd >= 0)
                close(o.pidfd);
        wl_registry_destroy(m_registry);
        wl_display_disconnect(m_display);
        m_registry = nullptr;
        m_display = nullptr;
        if (EndingSignalled() || getppid() == 1)
            _exit(0);
        exit(RunShowing(s));
    }
    OUTPUT o = {output, pid, static_cast<int>(pidfd_open(pid, 0))};
    if (o.pidfd >= 0) {
        epoll_event e = {};
        e.events = EPOLLIN;
        e.data.u32 = output;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, o.pidfd, &e);
    } else {
        m_blind = 1;
    }
    m_shown.push_back(o);
    return 1;
}

// Takes the showings that have ended. Returns -1 while the program goes on, else its status.
int CRun::Reap()
{
    int result = -1;
    for (OUTPUT& o : m_shown) {
        int status = 0;
        if (!o.pid || waitpid(o.pid, &status, WNOHANG) != o.pid)
            continue;
        o.pid = 0;
        if (o.pidfd >= 0) {
            epoll_ctl(m_epoll, EPOLL_CTL_DEL, o.pidfd, nullptr);
            close(o.pidfd);
            o.pidfd = -1;
        }
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : SHOWING_FAILED;
        // Ended by a signal of its own: the user's hand, as much as a key.
        if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGINT ||
                                    WTERMSIG(status) == SIGHUP))
            code = SHOWING_ENDED;
        if (code != SHOWING_OUTPUT_DONE && result < 0)
            result = code == SHOWING_ENDED ? 0 : 1;
    }
    return result;
}

// Every showing ends with the program: asked first, then made to if it does not within the
// program's own bound.
void CRun::EndAll()
{
    for (OUTPUT& o : m_shown)
        if (o.pid)
            kill(o.pid, SIGTERM);
    double until = MonotonicSeconds() + 0.04;
    for (OUTPUT& o : m_shown) {
        while (o.pid && waitpid(o.pid, nullptr, WNOHANG) != o.pid && MonotonicSeconds() < until)
            usleep(1000);
        if (o.pid && MonotonicSeconds() >= until) {
            kill(o.pid, SIGKILL);
            waitpid(o.pid, nullptr, 0);
        }
        o.pid = 0;
    }
}

int CRun::Run()
{
    const char* display = getenv("WAYLAND_DISPLAY");
    const char* socket = getenv("WAYLAND_SOCKET");
    if ((!display || !*display) && (!socket || !*socket))
        return Fail("neither WAYLAND_DISPLAY nor WAYLAND_SOCKET is set: no Wayland compositor to "
                    "show on");
    m_display = wl_display_connect(nullptr);
    if (!m_display) {
        fprintf(stderr, "kova-wayland: cannot connect to the Wayland compositor at '%s'\n",
                display && *display ? display : "WAYLAND_SOCKET");
        return 1;
    }
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &g_registryListener, &m_globals);
    if (wl_display_roundtrip(m_display) < 0)
        return Fail("the compositor closed the connection");
    if (!m_globals.compositor || !m_globals.shm)
        return Fail(!m_globals.compositor ? "the compositor offers no wl_compositor"
                                          : "the compositor offers no wl_shm, which the frames "
                                            "are shown through");
    if (!m_globals.layerShell && !m_globals.base)
        return Fail("the compositor offers no shell to show on: neither zwlr_layer_shell_v1 nor "
                    "xdg_wm_base");
    m_useXdg = m_run.xdg || !m_globals.layerShell;
    if (!m_globals.layerShell)
        Fail("the compositor offers no layer-shell (zwlr_layer_shell_v1): each output gets a "
             "fullscreen window, which panels and notifications may cover");
    if (m_run.xdg && !m_globals.base)
        return Fail("--xdg: the compositor offers no xdg_wm_base");
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    epoll_event e = {};
    e.events = EPOLLIN;
    e.data.u32 = 0xffffffffu;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, wl_display_get_fd(m_display), &e);
    int status = -1;
    while (status < 0) {
        for (uint32_t output : m_globals.outputs)
            if (!Start(output)) {
                status = Fail("cannot start a process for an output");
                break;
            }
        m_globals.outputs.clear();
        if (status >= 0)
            break;
        while (wl_display_prepare_read(m_display) != 0)
            wl_display_dispatch_pending(m_display);
        wl_display_flush(m_display);
        // The children's ends wake it through their pidfds; where there are none, a look now
        // and then.
        int waited = WaitForInput(m_epoll, MonotonicSeconds() + (m_blind ? 1 : 3600));
        if (waited == WAIT_READABLE) {
            epoll_event ready[8];
            int n = epoll_wait(m_epoll, ready, 8, 0);
            int fromCompositor = 0;
            for (int i = 0; i < n; ++i)
                fromCompositor |= ready[i].data.u32 == 0xffffffffu;
            if (fromCompositor) {
                if (wl_display_read_events(m_display) < 0)
                    status = 0;  // the compositor went
            } else {
                wl_display_cancel_read(m_display);
            }
        } else {
            wl_display_cancel_read(m_display);
        }
        if (waited == WAIT_SIGNALLED)
            status = 0;
        if (status < 0 && wl_display_dispatch_pending(m_display) < 0)
            status = 0;
        int reaped = Reap();
        if (status < 0)
            status = reaped;
    }
    EndAll();
    return status;
}

}  // namespace

int RunOnOutputs(const WAYLAND_RUN& run)
{
    CRun r(run);
    return r.Run();
}
