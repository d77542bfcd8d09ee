#include "wayland/showing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include <wayland-client.h>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
// The protocol names an argument `namespace`, which C++ keeps for itself.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-shell-client-protocol.h"

#include "cli/option_reader.h"
#include "effect/drawing_area.h"
#include "effect/frame_boxes.h"
#include "effect/frame_cycle.h"
#include "effect/particles.h"
#include "posix/clock.h"
#include "posix/fps_counter.h"
#include "posix/run_stats.h"
#include "posix/stepping.h"
#include "posix/wait.h"
#include "surface/lit_tiles.h"
#include "wayland/damage.h"
#include "wayland/shm_buffer.h"

namespace {

// Buffers the compositor may hold at once before one comes back: one shown, one waiting, one
// being written.
const int MAX_BUFFERS = 3;

class CShowing {
public:
    CShowing(const SHOWING_SETUP& setup, wl_display* display);
    ~CShowing();
    int Run();

private:
    int Connect();
    void CreateSurface();
    void Configure(int width, int height);
    int StartField();
    void StopField();
    void DrawAndCommit(double now);
    CShmBuffer* FreeBuffer();
    long Damage(CShmBuffer* buffer, int known);
    void Report() const;
    const char* OutputName() const { return m_outputName.empty() ? "?" : m_outputName.c_str(); }
    void End(int status)
    {
        if (m_status < 0)
            m_status = status;
    }

    // Protocol events; `data` is the showing.
    static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry* registry, uint32_t name);
    static void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 const char*, const char*, int32_t) {}
    static void OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                             int32_t);
    static void OnOutputDone(void* data, wl_output*);
    static void OnOutputScale(void* data, wl_output*, int32_t factor);
    static void OnOutputName(void* data, wl_output*, const char* name);
    static void OnOutputDescription(void*, wl_output*, const char*) {}
    static void OnSeatCapabilities(void* data, wl_seat* seat, uint32_t capabilities);
    static void OnSeatName(void*, wl_seat*, const char*) {}
    static void OnKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
    static void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
    static void OnKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
    static void OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t state);
    static void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t,
                            uint32_t) {}
    static void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
    static void OnPointerEnter(void* data, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x,
                               wl_fixed_t y);
    static void OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*);
    static void OnPointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y);
    static void OnButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state);
    static void OnAxis(void* data, wl_pointer*, uint32_t, uint32_t, wl_fixed_t);
    static void OnPointerFrame(void*, wl_pointer*) {}
    static void OnAxisSource(void*, wl_pointer*, uint32_t) {}
    static void OnAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
    static void OnAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
    static void OnTouchDown(void* data, wl_touch*, uint32_t, uint32_t, wl_surface*, int32_t,
                            wl_fixed_t, wl_fixed_t);
    static void OnTouchUp(void*, wl_touch*, uint32_t, uint32_t, int32_t) {}
    static void OnTouchMotion(void*, wl_touch*, uint32_t, int32_t, wl_fixed_t, wl_fixed_t) {}
    static void OnTouchFrame(void*, wl_touch*) {}
    static void OnTouchCancel(void*, wl_touch*) {}
    static void OnTouchShape(void*, wl_touch*, int32_t, wl_fixed_t, wl_fixed_t) {}
    static void OnTouchOrientation(void*, wl_touch*, int32_t, wl_fixed_t) {}
    static void OnLayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial,
                                 uint32_t width, uint32_t height);
    static void OnLayerClosed(void* data, zwlr_layer_surface_v1*);
    static void OnPing(void*, xdg_wm_base* base, uint32_t serial)
    {
        xdg_wm_base_pong(base, serial);
    }
    static void OnXdgConfigure(void* data, xdg_surface* surface, uint32_t serial);
    static void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height,
                                    wl_array*);
    static void OnToplevelClose(void* data, xdg_toplevel*);
    static void OnPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale);
    static void OnFrameDone(void* data, wl_callback* callback, uint32_t);

    static const wl_registry_listener s_registry;
    static const wl_output_listener s_output;
    static const wl_seat_listener s_seat;
    static const wl_keyboard_listener s_keyboard;
    static const wl_pointer_listener s_pointer;
    static const wl_touch_listener s_touch;
    static const zwlr_layer_surface_v1_listener s_layer;
    static const xdg_wm_base_listener s_base;
    static const xdg_surface_listener s_xdgSurface;
    static const xdg_toplevel_listener s_toplevel;
    static const wp_fractional_scale_v1_listener s_fractional;
    static const wl_callback_listener s_frame;

    SHOWING_SETUP m_setup;
    int m_status;  // -1 while it runs, else SHOWING_*

    wl_display* m_display;
    int m_ownDisplay;  // connected here, and disconnected here
    wl_registry* m_registry;
    wl_compositor* m_compositor;
    wl_shm* m_shm;
    wl_seat* m_seat;
    wl_keyboard* m_keyboard;
    wl_pointer* m_pointer;
    wl_touch* m_touch;
    zwlr_layer_shell_v1* m_layerShell;
    xdg_wm_base* m_base;
    wp_viewporter* m_viewporter;
    wp_fractional_scale_manager_v1* m_fractionalManager;
    wl_output* m_output;
    std::string m_outputName;
    int m_modeWidth;
    int m_modeHeight;
    int m_scale;  // wl_output.scale

    wl_surface* m_surface;
    zwlr_layer_surface_v1* m_layer;
    xdg_surface* m_xdgSurface;
    xdg_toplevel* m_toplevel;
    wp_viewport* m_viewport;
    wp_fractional_scale_v1* m_fractional;
    int m_scale120;  // wp_fractional_scale_v1's preferred scale, 0 before it comes
    wl_callback* m_callback;  // the frame callback of the last commit, until it is done

    int m_configured;
    int m_width;   // logical, as configured
    int m_height;
    int m_deviceWidth;   // the buffers' size
    int m_deviceHeight;
    int m_bufferScale;   // wl_surface.set_buffer_scale, 1 with a viewport
    int m_sizeChanged;   // the field starts over at the next draw

    CShmBuffer m_buffers[MAX_BUFFERS];
    CShmBuffer* m_shown;  // the buffer of the last commit, null before the field's first
    CDamageRoom m_damage;
    int m_running;
    // The field's steps against the clock, taken when a frame may be drawn: with no frame
    // callback coming (the output off, the surface hidden) nothing is stepped or woken for.
    CStepClock m_steps;
    int m_drawn;     // the step whose picture was committed last, 0 before the first
    double m_wakeAt; // when the next step is due, or 0 for no wake before an event

    CPointerTravel m_travel;

    CRunStats m_stats;
    CFpsCounter m_fps;
    char m_fpsShown[64] = "";  // the frame rate last written
};

const wl_registry_listener CShowing::s_registry = {OnGlobal, OnGlobalRemove};
const wl_output_listener CShowing::s_output = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                               OnOutputScale, OnOutputName, OnOutputDescription};
const wl_seat_listener CShowing::s_seat = {OnSeatCapabilities, OnSeatName};
const wl_keyboard_listener CShowing::s_keyboard = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                                   OnKey, OnModifiers, OnRepeatInfo};
const wl_pointer_listener CShowing::s_pointer = {OnPointerEnter, OnPointerLeave, OnPointerMotion,
                                                 OnButton, OnAxis, OnPointerFrame, OnAxisSource,
                                                 OnAxisStop, OnAxisDiscrete, nullptr};
const wl_touch_listener CShowing::s_touch = {OnTouchDown, OnTouchUp, OnTouchMotion, OnTouchFrame,
                                             OnTouchCancel, OnTouchShape, OnTouchOrientation};
const zwlr_layer_surface_v1_listener CShowing::s_layer = {OnLayerConfigure, OnLayerClosed};
const xdg_wm_base_listener CShowing::s_base = {OnPing};
const xdg_surface_listener CShowing::s_xdgSurface = {OnXdgConfigure};
const xdg_toplevel_listener CShowing::s_toplevel = {OnToplevelConfigure, OnToplevelClose, nullptr,
                                                    nullptr};
const wp_fractional_scale_v1_listener CShowing::s_fractional = {OnPreferredScale};
const wl_callback_listener CShowing::s_frame = {OnFrameDone};

template <class T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
        uint32_t wanted)
{
    return static_cast<T*>(wl_registry_bind(registry, name, interface,
                                            offered < wanted ? offered : wanted));
}

CShowing::CShowing(const SHOWING_SETUP& setup, wl_display* display)
    : m_setup(setup), m_status(-1), m_display(display), m_ownDisplay(!display), m_registry(nullptr),
      m_compositor(nullptr), m_shm(nullptr), m_seat(nullptr), m_keyboard(nullptr),
      m_pointer(nullptr), m_touch(nullptr), m_layerShell(nullptr), m_base(nullptr),
      m_viewporter(nullptr), m_fractionalManager(nullptr), m_output(nullptr), m_modeWidth(0),
      m_modeHeight(0), m_scale(1), m_surface(nullptr), m_layer(nullptr), m_xdgSurface(nullptr),
      m_toplevel(nullptr), m_viewport(nullptr), m_fractional(nullptr), m_scale120(0),
      m_callback(nullptr), m_configured(0), m_width(0), m_height(0), m_deviceWidth(0),
      m_deviceHeight(0), m_bufferScale(1), m_sizeChanged(0), m_shown(nullptr), m_running(0), m_drawn(0), m_wakeAt(0)
{
}

// Every object goes before the connection, the ones made from another before it.
CShowing::~CShowing()
{
    StopField();
    for (CShmBuffer& b : m_buffers)
        b.Destroy();
    if (m_callback)
        wl_callback_destroy(m_callback);
    if (m_viewport)
        wp_viewport_destroy(m_viewport);
    if (m_fractional)
        wp_fractional_scale_v1_destroy(m_fractional);
    if (m_layer)
        zwlr_layer_surface_v1_destroy(m_layer);
    if (m_toplevel)
        xdg_toplevel_destroy(m_toplevel);
    if (m_xdgSurface)
        xdg_surface_destroy(m_xdgSurface);
    if (m_surface)
        wl_surface_destroy(m_surface);
    if (m_keyboard)
        wl_keyboard_destroy(m_keyboard);
    if (m_pointer)
        wl_pointer_destroy(m_pointer);
    if (m_touch)
        wl_touch_destroy(m_touch);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_output)
        wl_output_destroy(m_output);
    // Its destroy request came with version 3; before it the object is only let go of here.
    if (m_layerShell && zwlr_layer_shell_v1_get_version(m_layerShell) >= 3)
        zwlr_layer_shell_v1_destroy(m_layerShell);
    else if (m_layerShell)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_layerShell));
    if (m_base)
        xdg_wm_base_destroy(m_base);
    if (m_viewporter)
        wp_viewporter_destroy(m_viewporter);
    if (m_fractionalManager)
        wp_fractional_scale_manager_v1_destroy(m_fractionalManager);
    if (m_shm)
        wl_shm_destroy(m_shm);
    if (m_compositor)
        wl_compositor_destroy(m_compositor);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display && m_ownDisplay)
        wl_display_disconnect(m_display);
    else if (m_display)
        wl_display_flush(m_display);
}

void CShowing::OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                        uint32_t version)
{
    CShowing* s = static_cast<CShowing*>(data);
    if (!strcmp(interface, wl_compositor_interface.name)) {
        s->m_compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    } else if (!strcmp(interface, wl_shm_interface.name)) {
        s->m_shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (!strcmp(interface, wl_seat_interface.name) && !s->m_seat &&
               !s->m_setup.background) {
        s->m_seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
        wl_seat_add_listener(s->m_seat, &s_seat, s);
    } else if (!strcmp(interface, zwlr_layer_shell_v1_interface.name)) {
        s->m_layerShell = Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface,
                                                    version, 4);
    } else if (!strcmp(interface, xdg_wm_base_interface.name)) {
        s->m_base = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 3);
        xdg_wm_base_add_listener(s->m_base, &s_base, s);
    } else if (!strcmp(interface, wp_viewporter_interface.name)) {
        s->m_viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
    } else if (!strcmp(interface, wp_fractional_scale_manager_v1_interface.name)) {
        s->m_fractionalManager = Bind<wp_fractional_scale_manager_v1>(
            registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (!strcmp(interface, wl_output_interface.name) && name == s->m_setup.output) {
        s->m_output = Bind<wl_output>(registry, name, &wl_output_interface, version, 4);
        wl_output_add_listener(s->m_output, &s_output, s);
    }
}

void CShowing::OnGlobalRemove(void* data, wl_registry*, uint32_t name)
{
    CShowing* s = static_cast<CShowing*>(data);
    if (name == s->m_setup.output)
        s->End(SHOWING_OUTPUT_DONE);
}

void CShowing::OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                            int32_t)
{
    CShowing* s = static_cast<CShowing*>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        s->m_modeWidth = width;
        s->m_modeHeight = height;
    }
}

void CShowing::OnOutputScale(void* data, wl_output*, int32_t factor)
{
    CShowing* s = static_cast<CShowing*>(data);
    s->m_scale = factor > 0 ? factor : 1;
}

void CShowing::OnOutputDone(void* data, wl_output*)
{
    CShowing* s = static_cast<CShowing*>(data);
    // A new scale changes the buffers' size at the same logical size.
    if (s->m_configured)
        s->Configure(s->m_width, s->m_height);
}

void CShowing::OnOutputName(void* data, wl_output*, const char* name)
{
    static_cast<CShowing*>(data)->m_outputName = name;
}

// A device that goes leaves its object inert: one that comes back needs a new one.
void CShowing::OnSeatCapabilities(void* data, wl_seat* seat, uint32_t capabilities)
{
    CShowing* s = static_cast<CShowing*>(data);
    int keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    int pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    int touch = (capabilities & WL_SEAT_CAPABILITY_TOUCH) != 0;
    if (keyboard && !s->m_keyboard) {
        s->m_keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(s->m_keyboard, &s_keyboard, s);
    } else if (!keyboard && s->m_keyboard) {
        if (wl_seat_get_version(seat) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
            wl_keyboard_release(s->m_keyboard);
        else
            wl_keyboard_destroy(s->m_keyboard);
        s->m_keyboard = nullptr;
    }
    if (pointer && !s->m_pointer) {
        s->m_pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(s->m_pointer, &s_pointer, s);
    } else if (!pointer && s->m_pointer) {
        if (wl_seat_get_version(seat) >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(s->m_pointer);
        else
            wl_pointer_destroy(s->m_pointer);
        s->m_pointer = nullptr;
        s->m_travel.Leave();
    }
    if (touch && !s->m_touch) {
        s->m_touch = wl_seat_get_touch(seat);
        wl_touch_add_listener(s->m_touch, &s_touch, s);
    } else if (!touch && s->m_touch) {
        if (wl_seat_get_version(seat) >= WL_TOUCH_RELEASE_SINCE_VERSION)
            wl_touch_release(s->m_touch);
        else
            wl_touch_destroy(s->m_touch);
        s->m_touch = nullptr;
    }
}

void CShowing::OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t state)
{
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED)
        static_cast<CShowing*>(data)->End(SHOWING_ENDED);
}

void CShowing::OnPointerEnter(void* data, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x,
                              wl_fixed_t y)
{
    static_cast<CShowing*>(data)->m_travel.Enter(wl_fixed_to_double(x), wl_fixed_to_double(y));
}

void CShowing::OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*)
{
    static_cast<CShowing*>(data)->m_travel.Leave();
}

void CShowing::OnPointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    CShowing* s = static_cast<CShowing*>(data);
    if (s->m_travel.Moved(wl_fixed_to_double(x), wl_fixed_to_double(y)))
        s->End(SHOWING_ENDED);
}

void CShowing::OnButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state)
{
    if (state == WL_POINTER_BUTTON_STATE_PRESSED)
        static_cast<CShowing*>(data)->End(SHOWING_ENDED);
}

// A turn of the wheel is a hand on the mouse as much as a button is.
void CShowing::OnAxis(void* data, wl_pointer*, uint32_t, uint32_t, wl_fixed_t)
{
    static_cast<CShowing*>(data)->End(SHOWING_ENDED);
}

void CShowing::OnTouchDown(void* data, wl_touch*, uint32_t, uint32_t, wl_surface*, int32_t,
                           wl_fixed_t, wl_fixed_t)
{
    static_cast<CShowing*>(data)->End(SHOWING_ENDED);
}

void CShowing::OnLayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial,
                                uint32_t width, uint32_t height)
{
    CShowing* s = static_cast<CShowing*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    s->Configure(static_cast<int>(width), static_cast<int>(height));
}

void CShowing::OnLayerClosed(void* data, zwlr_layer_surface_v1*)
{
    static_cast<CShowing*>(data)->End(SHOWING_OUTPUT_DONE);
}

void CShowing::OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height,
                                   wl_array*)
{
    CShowing* s = static_cast<CShowing*>(data);
    // Taken when the xdg_surface's configure closes the sequence.
    s->m_width = width;
    s->m_height = height;
}

void CShowing::OnXdgConfigure(void* data, xdg_surface* surface, uint32_t serial)
{
    CShowing* s = static_cast<CShowing*>(data);
    xdg_surface_ack_configure(surface, serial);
    int width = s->m_width, height = s->m_height;
    // 0: ours to choose, and a fullscreen window is the output's logical size.
    int scale = s->m_scale120 ? 0 : s->m_scale;
    if (width <= 0)
        width = scale ? s->m_modeWidth / scale : s->m_modeWidth * 120 / s->m_scale120;
    if (height <= 0)
        height = scale ? s->m_modeHeight / scale : s->m_modeHeight * 120 / s->m_scale120;
    s->Configure(width, height);
}

void CShowing::OnToplevelClose(void* data, xdg_toplevel*)
{
    static_cast<CShowing*>(data)->End(SHOWING_OUTPUT_DONE);
}

void CShowing::OnPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale)
{
    CShowing* s = static_cast<CShowing*>(data);
    s->m_scale120 = static_cast<int>(scale);
    if (s->m_configured)
        s->Configure(s->m_width, s->m_height);
}

void CShowing::OnFrameDone(void* data, wl_callback* callback, uint32_t)
{
    CShowing* s = static_cast<CShowing*>(data);
    wl_callback_destroy(callback);
    s->m_callback = nullptr;
}

// The size the surface has now, and with the scale the size of its buffers.
void CShowing::Configure(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    m_width = width;
    m_height = height;
    int deviceWidth, deviceHeight, bufferScale = 1;
    if (m_scale120 && m_viewport) {
        deviceWidth = DeviceSide(width, m_scale120);
        deviceHeight = DeviceSide(height, m_scale120);
    } else {
        bufferScale = m_scale;
        deviceWidth = width * bufferScale;
        deviceHeight = height * bufferScale;
    }
    if (!m_configured || deviceWidth != m_deviceWidth || deviceHeight != m_deviceHeight ||
        bufferScale != m_bufferScale)
        m_sizeChanged = 1;
    m_configured = 1;
    m_deviceWidth = deviceWidth;
    m_deviceHeight = deviceHeight;
    m_bufferScale = bufferScale;
}

int CShowing::Connect()
{
    if (m_ownDisplay)
        m_display = wl_display_connect(nullptr);
    if (!m_display) {
        // The compositor went between the program's look and this one.
        return 0;
    }
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &s_registry, this);
    // The globals, then what the output and the seat say of themselves.
    if (wl_display_roundtrip(m_display) < 0 || wl_display_roundtrip(m_display) < 0)
        return 0;
    return 1;
}

void CShowing::CreateSurface()
{
    m_surface = wl_compositor_create_surface(m_compositor);
    if (m_viewporter && m_fractionalManager) {
        m_viewport = wp_viewporter_get_viewport(m_viewporter, m_surface);
        m_fractional = wp_fractional_scale_manager_v1_get_fractional_scale(m_fractionalManager,
                                                                            m_surface);
        wp_fractional_scale_v1_add_listener(m_fractional, &s_fractional, this);
    }
    if (!m_setup.xdg) {
        m_layer = zwlr_layer_shell_v1_get_layer_surface(
            m_layerShell, m_surface, m_output,
            m_setup.background ? ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND
                               : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
            "kova");
        zwlr_layer_surface_v1_add_listener(m_layer, &s_layer, this);
        zwlr_layer_surface_v1_set_anchor(m_layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_exclusive_zone(m_layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            m_layer, m_setup.background ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE
                                        : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    } else {
        m_xdgSurface = xdg_wm_base_get_xdg_surface(m_base, m_surface);
        xdg_surface_add_listener(m_xdgSurface, &s_xdgSurface, this);
        m_toplevel = xdg_surface_get_toplevel(m_xdgSurface);
        xdg_toplevel_add_listener(m_toplevel, &s_toplevel, this);
        xdg_toplevel_set_title(m_toplevel, "KOVA");
        xdg_toplevel_set_app_id(m_toplevel, "kova");
        xdg_toplevel_set_fullscreen(m_toplevel, m_output);
    }
    wl_surface_commit(m_surface);
}

// A new field at the buffers' size, each frame drawn straight into the buffer that shows it. The
// effect is started on the first buffer; every frame is then drawn with that buffer's own record.
int CShowing::StartField()
{
    StopField();
    for (CShmBuffer& b : m_buffers)
        b.Destroy();
    m_shown = nullptr;
    int w = m_deviceWidth, h = m_deviceHeight;
    const char* name = OutputName();
    if (w > MAX_SIDE || h > MAX_SIDE) {
        fprintf(stderr, "kova-wayland: output %s is %d x %d, larger than %d on a side\n", name, w,
                h, MAX_SIDE);
        return 0;
    }
    CShmBuffer& first = m_buffers[0];
    int made = first.Create(m_shm, w, h);
    g_screenWidth = static_cast<short>(w);
    g_screenHeight = static_cast<short>(h);
    if (made)
        StartEffectInto(m_setup.seed, first.Image()->GetBits(), w * 4);
    m_running = made;
    if (!made || !g_frame.GetBits() ||
        !m_damage.Start((w + LIT_TILE_WIDTH - 1) >> LIT_TILE_SHIFT_X,
                        (h + LIT_TILE_HEIGHT - 1) >> LIT_TILE_SHIFT_Y)) {
        fprintf(stderr, "kova-wayland: output %s: cannot allocate a %d x %d frame\n", name, w, h);
        StopField();
        return 0;
    }
    if (wl_surface_get_version(m_surface) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
        wl_surface_set_buffer_scale(m_surface, m_bufferScale);
    if (m_viewport)
        wp_viewport_set_destination(m_viewport, m_width, m_height);
    m_drawn = 0;
    m_steps.Start(MonotonicSeconds(), m_setup.options->delay * 1e-6, m_setup.options->frames);
    m_stats.CountSteps(1, 0);  // the field as it starts is step 1
    return 1;
}

void CShowing::StopField()
{
    if (m_running)
        StopEffect();
    m_running = 0;
    m_damage.Stop();
}

CShmBuffer* CShowing::FreeBuffer()
{
    for (CShmBuffer& b : m_buffers)
        if (b.Exists() && !b.Busy())
            return &b;
    for (CShmBuffer& b : m_buffers) {
        if (!b.Exists()) {
            if (!b.Create(m_shm, m_deviceWidth, m_deviceHeight))
                return nullptr;
            return &b;
        }
    }
    return nullptr;
}

// Once the frame callback of the last commit has come, the frame the clock has come to is drawn
// into a free buffer over the older frame it holds, and what differs from the frame shown before
// is damaged.
void CShowing::DrawAndCommit(double now)
{
    m_wakeAt = 0;
    if (!m_configured || m_callback || !m_running)
        return;
    double t0 = ThreadCpuSeconds();
    int taken = m_steps.Take(now);
    m_stats.CountSteps(taken, ThreadCpuSeconds() - t0);
    if (m_steps.Step() == m_drawn) {
        if (!m_steps.Stopped())
            m_wakeAt = m_steps.Due();
        // Every buffer but the one shown may lag; the shown one is all that is seen.
        return;
    }
    CShmBuffer* buffer = FreeBuffer();
    if (!buffer) {
        for (CShmBuffer& b : m_buffers)
            if (!b.Exists()) {
                // No memory for another buffer while the others are held: this output stops.
                fprintf(stderr, "kova-wayland: output %s: cannot allocate a %d x %d buffer\n",
                        OutputName(), m_deviceWidth,
                        m_deviceHeight);
                End(SHOWING_OUTPUT_DONE);
                return;
            }
        return;  // a release brings the next look
    }
    t0 = ThreadCpuSeconds();
    DrawPictureOn(buffer->Image(), buffer->Lit());
    m_drawn = m_steps.Step();
    double t1 = ThreadCpuSeconds();
    long damaged = Damage(buffer, !m_setup.options->whole);
    wl_surface_attach(m_surface, buffer->Buffer(), 0, 0);
    m_callback = wl_surface_frame(m_surface);
    wl_callback_add_listener(m_callback, &s_frame, this);
    wl_surface_commit(m_surface);
    buffer->SetBusy();
    m_shown = buffer;
    m_stats.CountFrame(damaged);
    m_stats.AddCpu(t1 - t0, ThreadCpuSeconds() - t1);
    if (m_setup.options->fps) {
        m_fps.Count(1, now);
        if (strcmp(m_fpsShown, m_fps.Line(0)))
            fprintf(stderr, "kova-wayland: output %s: %s, %s\n", OutputName(), m_fps.Line(0),
                    m_fps.Line(1));
        snprintf(m_fpsShown, sizeof m_fpsShown, "%s", m_fps.Line(0));
    }
}

// Damages what the frame just drawn into `buffer` differs in from the frame the surface showed
// before, wherever that one was: the tiles lit in either, or the whole buffer when either is not
// known (or not `known` to be wanted). Returns the pixels damaged.
long CShowing::Damage(CShmBuffer* buffer, int known)
{
    const unsigned char* drawn = buffer->Tiles(0);
    // A buffer taken again at once held the frame shown before itself.
    const unsigned char* shown = !m_shown ? nullptr
                                 : m_shown == buffer ? buffer->Tiles(1) : m_shown->Tiles(0);
    // damage_buffer came with wl_surface 4; before it damage is in surface coordinates.
    if (wl_surface_get_version(m_surface) < WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        wl_surface_damage(m_surface, 0, 0, m_width, m_height);
        return static_cast<long>(m_deviceWidth) * m_deviceHeight;
    }
    if (!known || !drawn || !shown) {
        wl_surface_damage_buffer(m_surface, 0, 0, m_deviceWidth, m_deviceHeight);
        return static_cast<long>(m_deviceWidth) * m_deviceHeight;
    }
    int count = m_damage.Bands(drawn, shown, m_deviceWidth, m_deviceHeight, DAMAGE_BAND_ROWS,
                               DAMAGE_GAP);
    const PIXEL_RECT* boxes = m_damage.Rects();
    for (int i = 0; i < count; ++i)
        wl_surface_damage_buffer(m_surface, boxes[i].left, boxes[i].top,
                                 boxes[i].right - boxes[i].left + 1,
                                 boxes[i].bottom - boxes[i].top + 1);
    return BoxPixels(boxes, count);
}

// --stats, one line per output; the pixels sent are those damaged.
void CShowing::Report() const
{
    std::string program = std::string("kova-wayland: output ") + OutputName();
    fputs(m_stats.Report(program.c_str(), MonotonicSeconds()).c_str(), stderr);
}

int CShowing::Run()
{
    if (!Connect())
        return SHOWING_ENDED;
    if (!m_output)
        return SHOWING_OUTPUT_DONE;
    if (!m_compositor || !m_shm || (m_setup.xdg ? !m_base : !m_layerShell))
        return SHOWING_FAILED;
    CreateSurface();
    m_stats.Start(MonotonicSeconds());
    m_fps.Start(MonotonicSeconds());
    snprintf(m_fpsShown, sizeof m_fpsShown, "%s", m_fps.Line(0));
    int fd = wl_display_get_fd(m_display);
    while (m_status < 0) {
        if (m_sizeChanged) {
            m_sizeChanged = 0;
            if (!StartField()) {
                End(SHOWING_OUTPUT_DONE);
                break;
            }
        }
        DrawAndCommit(MonotonicSeconds());
        while (wl_display_prepare_read(m_display) != 0)
            wl_display_dispatch_pending(m_display);
        wl_display_flush(m_display);
        // Without a step to wait for, only an event wakes it (the hour is a deadline's stand-in).
        int waited = WaitForInput(fd, m_wakeAt > 0 ? m_wakeAt : MonotonicSeconds() + 3600);
        if (waited == WAIT_READABLE) {
            if (wl_display_read_events(m_display) < 0)
                End(wl_display_get_error(m_display) == EPROTO ? SHOWING_FAILED : SHOWING_ENDED);
        } else {
            wl_display_cancel_read(m_display);
        }
        if (waited == WAIT_SIGNALLED)
            End(SHOWING_ENDED);
        if (wl_display_dispatch_pending(m_display) < 0)
            End(wl_display_get_error(m_display) == EPROTO ? SHOWING_FAILED : SHOWING_ENDED);
    }
    if (m_setup.options->stats)
        Report();
    return m_status;
}

}  // namespace

int RunShowing(const SHOWING_SETUP& setup, wl_display* display)
{
    CShowing showing(setup, display);
    return showing.Run();
}
