#include "platform/wayland/output_probe.h"

#include "platform/wayland/compositor_wait.h"
#include "platform/wayland/connection.h"
#include "platform/wayland/protocols.h"
#include "platform/wayland/shm_buffer.h"

#include <chrono>
#include <cstring>

namespace vorlgl {

namespace {

/// What the compositor said of the probe.
struct TProbe {
    uint32_t Serial = 0;
    bool Configured = false;
    bool Closed = false;
    wl_output* Entered = nullptr;
};

void ProbeConfigure(void* AData, zwlr_layer_surface_v1*, uint32_t ASerial, uint32_t, uint32_t) {
    auto* probe = static_cast<TProbe*>(AData);
    probe->Serial = ASerial;
    probe->Configured = true;
}
void ProbeClosed(void* AData, zwlr_layer_surface_v1*) {
    static_cast<TProbe*>(AData)->Closed = true;
}
const zwlr_layer_surface_v1_listener cProbeLayerListener = {ProbeConfigure, ProbeClosed};

void ProbeEnter(void* AData, wl_surface*, wl_output* AOutput) {
    static_cast<TProbe*>(AData)->Entered = AOutput;
}
void ProbeLeave(void*, wl_surface*, wl_output*) {
}
const wl_surface_listener cProbeSurfaceListener = {ProbeEnter, ProbeLeave};

} // namespace

wl_output* ProbeSaverOutput(const TWaylandConnection& AConnection, int ATimeoutMs) {
    if (!AConnection.LayerShell())
        return nullptr;
    wl_display* display = AConnection.Display();
    // A compositor that does not answer in time leaves the choice to the caller.
    using TClock = std::chrono::steady_clock;
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
    const auto remainingMs = [deadline] {
        return static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count());
    };
    // One transparent pixel on the background layer that takes neither keys nor the pointer: shown,
    // so the compositor says which output it is on, and seen by no one.
    TProbe probe;
    wl_surface* surface = wl_compositor_create_surface(AConnection.Compositor());
    wl_surface_add_listener(surface, &cProbeSurfaceListener, &probe);
    wl_region* nothing = wl_compositor_create_region(AConnection.Compositor());
    wl_surface_set_input_region(surface, nothing);
    wl_region_destroy(nothing);
    zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
        AConnection.LayerShell(), surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "vorlgl-probe");
    zwlr_layer_surface_v1_add_listener(layer, &cProbeLayerListener, &probe);
    zwlr_layer_surface_v1_set_size(layer, 1, 1);
    wl_surface_commit(surface);
    const TCompositorWait configured = WaitForCompositor(
        display, [&probe] { return probe.Configured || probe.Closed; }, remainingMs());
    TShmBuffer pixel;
    if (configured == TCompositorWait::cwAnswered && !probe.Closed &&
        pixel.Make(AConnection.Shm(), 1, 1, 4, WL_SHM_FORMAT_ARGB8888)) {
        std::memset(pixel.Data, 0, pixel.Size);
        zwlr_layer_surface_v1_ack_configure(layer, probe.Serial);
        wl_surface_attach(surface, pixel.Buffer, 0, 0);
        wl_surface_commit(surface);
        // The compositor maps the surface as it handles the commit and enters it then; a round trip
        // or two is plenty.
        for (int trip = 0; trip < 3 && !probe.Entered && !probe.Closed; ++trip)
            if (CompositorRoundTrip(display, remainingMs()) != TCompositorWait::cwAnswered)
                break;
    }
    zwlr_layer_surface_v1_destroy(layer);
    wl_surface_destroy(surface);
    pixel.Release();
    wl_display_flush(display);
    return probe.Entered;
}

} // namespace vorlgl
