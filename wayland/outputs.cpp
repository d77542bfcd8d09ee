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

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

#include "effect/platform.h"
#include "posix/clock.h"
#include "posix/ending.h"
#include "posix/wait.h"
#include "wayland/showing.h"

namespace {

struct OUTPUT {
    uint32_t global;     // the wl_output global
    wl_output* output;   // bound for its name; null once the global went
    std::string name;    // its name, once told (version 4)
    int described;       // its first done has come
    int shown;           // it has had its showing since the stars last came
    pid_t pid;           // its showing, 0 when none runs
    int pidfd;
};

const uint32_t COMPOSITOR_EVENT = 0xffffffffu;

int Fail(const char* message)
{
    fprintf(stderr, "kova-wayland: %s\n", message);
    return 1;
}

class CRun {
public:
    explicit CRun(const WAYLAND_RUN& run) : m_run(run) {}
    ~CRun();
    int Run();

private:
    int Connect();
    int CheckGlobals();
    int WatchIdle();
    int Eligible(const OUTPUT& o) const;
    int StartShowings();
    int Start(OUTPUT* o);
    int Reap();
    void EndAll();
    int Dispatch(int waited);
    int ShowHere();

    static void OnGlobal(void* data, wl_registry*, uint32_t name, const char* interface,
                         uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry*, uint32_t name);
    static void OnGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t,
                           const char*, const char*, int32_t) {}
    static void OnMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
    static void OnDone(void* data, wl_output* output);
    static void OnScale(void*, wl_output*, int32_t) {}
    static void OnName(void* data, wl_output* output, const char* name);
    static void OnDescription(void*, wl_output*, const char*) {}
    static void OnIdle(void* data, ext_idle_notification_v1*)
    {
        static_cast<CRun*>(data)->m_idle = 1;
    }
    static void OnResumed(void* data, ext_idle_notification_v1*);
    static void OnKdeIdle(void* data, org_kde_kwin_idle_timeout*)
    {
        static_cast<CRun*>(data)->m_idle = 1;
    }
    static void OnKdeResumed(void* data, org_kde_kwin_idle_timeout*);
    OUTPUT* Find(wl_output* output);

    static const wl_registry_listener s_registry;
    static const wl_output_listener s_output;
    static const ext_idle_notification_v1_listener s_idle;
    static const org_kde_kwin_idle_timeout_listener s_kdeIdle;

    WAYLAND_RUN m_run;
    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    int m_compositor = 0;
    int m_shm = 0;
    int m_layerShell = 0;
    int m_base = 0;
    wl_seat* m_seat = nullptr;
    ext_idle_notifier_v1* m_notifier = nullptr;
    org_kde_kwin_idle* m_kdeIdle = nullptr;
    ext_idle_notification_v1* m_notification = nullptr;
    org_kde_kwin_idle_timeout* m_kdeTimeout = nullptr;
    std::vector<OUTPUT> m_outputs;
    int m_epoll = -1;
    uint32_t m_started = 0;  // showings started, which each get their own seed
    int m_useXdg = 0;
    int m_blind = 0;     // a showing without a pidfd (a kernel before 5.3)
    int m_showing = 0;   // the stars are up, or coming up
    int m_idle = 0;      // the compositor says the seat is idle
    int m_resumed = 0;   // input since the stars came up
};

const wl_registry_listener CRun::s_registry = {OnGlobal, OnGlobalRemove};
const wl_output_listener CRun::s_output = {OnGeometry, OnMode, OnDone, OnScale, OnName,
                                           OnDescription};
const ext_idle_notification_v1_listener CRun::s_idle = {OnIdle, OnResumed};
const org_kde_kwin_idle_timeout_listener CRun::s_kdeIdle = {OnKdeIdle, OnKdeResumed};

void CRun::OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                    uint32_t version)
{
    CRun* r = static_cast<CRun*>(data);
    if (!strcmp(interface, wl_compositor_interface.name)) {
        r->m_compositor = 1;
    } else if (!strcmp(interface, wl_shm_interface.name)) {
        r->m_shm = 1;
    } else if (!strcmp(interface, "zwlr_layer_shell_v1")) {
        r->m_layerShell = 1;
    } else if (!strcmp(interface, "xdg_wm_base")) {
        r->m_base = 1;
    } else if (!strcmp(interface, wl_seat_interface.name) && !r->m_seat) {
        r->m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (!strcmp(interface, ext_idle_notifier_v1_interface.name) && r->m_run.idle) {
        r->m_notifier = static_cast<ext_idle_notifier_v1*>(
            wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    } else if (!strcmp(interface, org_kde_kwin_idle_interface.name) && r->m_run.idle) {
        r->m_kdeIdle = static_cast<org_kde_kwin_idle*>(
            wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    } else if (!strcmp(interface, wl_output_interface.name)) {
        OUTPUT o = {};
        o.global = name;
        o.output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, version < 4 ? version : 4));
        o.pidfd = -1;
        wl_output_add_listener(o.output, &s_output, r);
        r->m_outputs.push_back(o);
    }
}

void CRun::OnGlobalRemove(void* data, wl_registry*, uint32_t name)
{
    // Its showing sees the output go too, and ends.
    for (OUTPUT& o : static_cast<CRun*>(data)->m_outputs)
        if (o.global == name && o.output) {
            wl_output_destroy(o.output);
            o.output = nullptr;
        }
}

OUTPUT* CRun::Find(wl_output* output)
{
    for (OUTPUT& o : m_outputs)
        if (o.output == output)
            return &o;
    return nullptr;
}

void CRun::OnDone(void* data, wl_output* output)
{
    if (OUTPUT* o = static_cast<CRun*>(data)->Find(output))
        o->described = 1;
}

void CRun::OnName(void* data, wl_output* output, const char* name)
{
    if (OUTPUT* o = static_cast<CRun*>(data)->Find(output))
        o->name = name;
}

void CRun::OnResumed(void* data, ext_idle_notification_v1*)
{
    CRun* r = static_cast<CRun*>(data);
    r->m_idle = 0;
    r->m_resumed = 1;
}

void CRun::OnKdeResumed(void* data, org_kde_kwin_idle_timeout*)
{
    CRun* r = static_cast<CRun*>(data);
    r->m_idle = 0;
    r->m_resumed = 1;
}

CRun::~CRun()
{
    for (OUTPUT& o : m_outputs) {
        if (o.pidfd >= 0)
            close(o.pidfd);
        if (o.output)
            wl_output_destroy(o.output);
    }
    if (m_epoll >= 0)
        close(m_epoll);
    if (m_notification)
        ext_idle_notification_v1_destroy(m_notification);
    if (m_kdeTimeout)
        org_kde_kwin_idle_timeout_release(m_kdeTimeout);
    if (m_notifier)
        ext_idle_notifier_v1_destroy(m_notifier);
    if (m_kdeIdle)
        org_kde_kwin_idle_destroy(m_kdeIdle);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display) {
        wl_display_flush(m_display);
        wl_display_disconnect(m_display);
    }
}

int CRun::Eligible(const OUTPUT& o) const
{
    return o.output && o.described && !o.shown && !o.pid &&
           (m_run.output.empty() || o.name == m_run.output);
}

// A showing for `o` in a child process; 1, or 0 when the process cannot be made.
int CRun::Start(OUTPUT* o)
{
    SHOWING_SETUP s = {};
    s.output = o->global;
    s.xdg = m_useXdg;
    s.background = m_run.background;
    s.seed = m_run.saver.haveSeed ? m_run.saver.seed : PlatformMilliseconds() + m_started;
    s.options = &m_run.saver;
    ++m_started;
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0)
        return 0;
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The first process's connection and descriptors are its own; its objects go with the
        // connection, unused here.
        close(m_epoll);
        for (OUTPUT& other : m_outputs)
            if (other.pidfd >= 0)
                close(other.pidfd);
        close(wl_display_get_fd(m_display));
        if (EndingSignalled() || getppid() == 1)
            _exit(0);
        exit(RunShowing(s, nullptr));
    }
    o->pid = pid;
    o->shown = 1;
    o->pidfd = static_cast<int>(pidfd_open(pid, 0));
    if (o->pidfd >= 0) {
        epoll_event e = {};
        e.events = EPOLLIN;
        e.data.u32 = o->global;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, o->pidfd, &e);
    } else {
        m_blind = 1;
    }
    return 1;
}

int CRun::StartShowings()
{
    for (OUTPUT& o : m_outputs)
        if (Eligible(o) && !Start(&o))
            return 0;
    return 1;
}

// Takes the showings that have ended. Returns -1 while the program goes on, else its status;
// with --idle an ending by input ends the showing instead.
int CRun::Reap()
{
    int result = -1;
    for (OUTPUT& o : m_outputs) {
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
        if (code == SHOWING_ENDED && m_run.idle)
            m_resumed = 1;
        else if (code != SHOWING_OUTPUT_DONE && result < 0)
            result = code == SHOWING_ENDED ? 0 : 1;
    }
    return result;
}

// Every showing ends: asked first, then made to if it does not within the program's own bound.
void CRun::EndAll()
{
    for (OUTPUT& o : m_outputs)
        if (o.pid)
            kill(o.pid, SIGTERM);
    double until = MonotonicSeconds() + 0.04;
    for (OUTPUT& o : m_outputs) {
        while (o.pid && waitpid(o.pid, nullptr, WNOHANG) != o.pid && MonotonicSeconds() < until)
            usleep(1000);
        if (o.pid && MonotonicSeconds() >= until) {
            kill(o.pid, SIGKILL);
            waitpid(o.pid, nullptr, 0);
        }
        o.pid = 0;
        if (o.pidfd >= 0) {
            epoll_ctl(m_epoll, EPOLL_CTL_DEL, o.pidfd, nullptr);
            close(o.pidfd);
            o.pidfd = -1;
        }
        o.shown = 0;
    }
}

int CRun::Connect()
{
    const char* display = getenv("WAYLAND_DISPLAY");
    const char* socket = getenv("WAYLAND_SOCKET");
    if ((!display || !*display) && (!socket || !*socket))
        return Fail("neither WAYLAND_DISPLAY nor WAYLAND_SOCKET is set: no Wayland compositor to "
                    "show on");
    m_display = wl_display_connect(nullptr);
    if (!m_display) {
        fprintf(stderr, "kova-wayland: cannot connect to the Wayland compositor at '%s'\n",
                socket && *socket ? "WAYLAND_SOCKET" : display);
        return 1;
    }
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &s_registry, this);
    // The globals, then what the outputs say of themselves.
    if (wl_display_roundtrip(m_display) < 0 || wl_display_roundtrip(m_display) < 0)
        return Fail("the compositor closed the connection");
    return 0;
}

int CRun::CheckGlobals()
{
    if (!m_compositor)
        return Fail("the compositor offers no wl_compositor");
    if (!m_shm)
        return Fail("the compositor offers no wl_shm, which the frames are shown through");
    if (!m_layerShell && !m_base)
        return Fail("the compositor offers no shell to show on: neither zwlr_layer_shell_v1 nor "
                    "xdg_wm_base");
    if (m_run.xdg && !m_base)
        return Fail("--xdg: the compositor offers no xdg_wm_base");
    if (m_run.background && !m_layerShell)
        return Fail("--background: the compositor offers no layer-shell (zwlr_layer_shell_v1)");
    m_useXdg = m_run.xdg || !m_layerShell;
    if (!m_layerShell)
        Fail("the compositor offers no layer-shell (zwlr_layer_shell_v1): each output gets a "
             "fullscreen window, which panels and notifications may cover");
    return 0;
}

// --idle: the compositor tells when the seat has been idle that long, and when input came since.
int CRun::WatchIdle()
{
    if (!m_notifier && !m_kdeIdle)
        return Fail("--idle: the compositor offers no idle protocol (neither ext_idle_notifier_v1 "
                    "nor org_kde_kwin_idle)");
    if (!m_seat)
        return Fail("--idle: the compositor offers no seat to watch");
    uint32_t ms = static_cast<uint32_t>(m_run.idle) * 1000u;
    if (m_notifier) {
        m_notification = ext_idle_notifier_v1_get_idle_notification(m_notifier, ms, m_seat);
        ext_idle_notification_v1_add_listener(m_notification, &s_idle, this);
    } else {
        m_kdeTimeout = org_kde_kwin_idle_get_idle_timeout(m_kdeIdle, m_seat, ms);
        org_kde_kwin_idle_timeout_add_listener(m_kdeTimeout, &s_kdeIdle, this);
    }
    return 0;
}

// Reads and handles what the compositor sent, after a wait. Returns -1, or 0 when it went.
int CRun::Dispatch(int waited)
{
    int fromCompositor = 0;
    if (waited == WAIT_READABLE) {
        epoll_event ready[8];
        int n = epoll_wait(m_epoll, ready, 8, 0);
        for (int i = 0; i < n; ++i)
            fromCompositor |= ready[i].data.u32 == COMPOSITOR_EVENT;
    }
    if (!fromCompositor) {
        wl_display_cancel_read(m_display);
    } else if (wl_display_read_events(m_display) < 0) {
        return 0;
    }
    return wl_display_dispatch_pending(m_display) < 0 ? 0 : -1;
}

// A handed connection (WAYLAND_SOCKET) cannot be opened again by a child: the one output (the
// named one, else the first) is shown over it in this process.
int CRun::ShowHere()
{
    if (m_run.idle)
        return Fail("--idle needs a compositor it can connect to again (WAYLAND_DISPLAY), not a "
                    "connection handed over in WAYLAND_SOCKET");
    for (OUTPUT& o : m_outputs) {
        if (!Eligible(o))
            continue;
        SHOWING_SETUP s = {};
        s.output = o.global;
        s.xdg = m_useXdg;
        s.background = m_run.background;
        s.seed = m_run.saver.haveSeed ? m_run.saver.seed : PlatformMilliseconds();
        s.options = &m_run.saver;
        int code = RunShowing(s, m_display);
        return code == SHOWING_FAILED ? 1 : 0;
    }
    if (!m_run.output.empty())
        fprintf(stderr, "kova-wayland: no output is named '%s'\n", m_run.output.c_str());
    else
        Fail("the compositor has no output");
    return 1;
}

int CRun::Run()
{
    const char* socket = getenv("WAYLAND_SOCKET");
    int handed = socket && *socket;
    if (int failed = Connect())
        return failed;
    if (int failed = CheckGlobals())
        return failed;
    if (m_run.idle && !handed) {
        if (int failed = WatchIdle())
            return failed;
    }
    if (handed)
        return ShowHere();
    int named = m_run.output.empty();
    for (const OUTPUT& o : m_outputs)
        named |= o.name == m_run.output;
    if (!named)
        fprintf(stderr, "kova-wayland: no output is named '%s'; waiting for one\n",
                m_run.output.c_str());
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    epoll_event e = {};
    e.events = EPOLLIN;
    e.data.u32 = COMPOSITOR_EVENT;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, wl_display_get_fd(m_display), &e);
    int status = -1;
    while (status < 0) {
        if (!m_showing && (!m_run.idle || m_idle)) {
            m_showing = 1;
            m_resumed = 0;
        }
        if (m_showing && !StartShowings()) {
            status = Fail("cannot start a process for an output");
            break;
        }
        while (wl_display_prepare_read(m_display) != 0)
            wl_display_dispatch_pending(m_display);
        wl_display_flush(m_display);
        // The children's ends wake it through their pidfds; where there are none, a look now
        // and then. An hour stands in for no deadline.
        int waited = WaitForInput(m_epoll, MonotonicSeconds() + (m_blind ? 1 : 3600));
        if (waited == WAIT_SIGNALLED) {
            wl_display_cancel_read(m_display);
            status = 0;
            break;
        }
        status = Dispatch(waited);
        if (status < 0)
            status = Reap();
        // Input ends a showing of --idle: the stars go, and come back once the seat is idle again.
        if (status < 0 && m_run.idle && m_showing && m_resumed) {
            EndAll();
            m_showing = 0;
            m_idle = 0;
        }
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
