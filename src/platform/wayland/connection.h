#pragma once
// The connection to the compositor and the globals it offers: the display, its registry, the
// proxies bound from it (compositor, subcompositor, shared memory, seat, shells, screencopy) and the
// outputs with their current mode and scale. Owns all of them for the life of the process; the
// windows, the input and the capture borrow them and never destroy them.

#include <wayland-client.h>

#include <deque>
#include <string>

struct zwlr_layer_shell_v1;
struct zwlr_screencopy_manager_v1;
struct xdg_wm_base;

namespace vorlgl {

/// One wl_output as its events describe it: position, current mode in its own pixels (as the
/// output is mounted, so sideways for a quarter turn), and its integer scale.
struct TWaylandOutput {
    wl_output* Output = nullptr;
    int X = 0, Y = 0, Width = 0, Height = 0, Scale = 1;
    int32_t Transform = WL_OUTPUT_TRANSFORM_NORMAL;

    /// Its size in pixels as the user sees it (the picture a capture gives), 0 x 0 before its mode.
    int PixelWidth() const { return Sideways() ? Height : Width; }
    int PixelHeight() const { return Sideways() ? Width : Height; }
    bool Sideways() const { return Transform & 1; } // the quarter turns, flipped or not
};

/// The display and the globals bound from its registry.
class TWaylandConnection {
public:
    TWaylandConnection() = default;
    /// Destroys every proxy it bound and disconnects.
    ~TWaylandConnection() { Close(); }
    TWaylandConnection(const TWaylandConnection&) = delete;
    TWaylandConnection& operator=(const TWaylandConnection&) = delete;

    /// Who hears the seat's capabilities: set before Open, attached as soon as the seat is bound.
    void WatchSeat(const wl_seat_listener* AListener, void* AData) {
        FSeatListener = AListener;
        FSeatData = AData;
    }
    /// Connects to the compositor WAYLAND_DISPLAY names and reads its globals, outputs and seat;
    /// false with one line of explanation when none answers or it lacks what a window needs.
    bool Open(std::string& AError);

    wl_display* Display() const { return FDisplay; }
    wl_compositor* Compositor() const { return FCompositor; }
    wl_subcompositor* Subcompositor() const { return FSubcompositor; }
    wl_shm* Shm() const { return FShm; }
    wl_seat* Seat() const { return FSeat; }
    /// Null where the compositor has no layer shell (then the xdg shell is there).
    zwlr_layer_shell_v1* LayerShell() const { return FLayerShell; }
    xdg_wm_base* WmBase() const { return FWmBase; }
    /// Null where the compositor offers no screencopy.
    zwlr_screencopy_manager_v1* Screencopy() const { return FScreencopy; }
    /// The outputs in the order the registry announced them; never empty once Open succeeded. An
    /// output keeps its address while the connection lives.
    const std::deque<TWaylandOutput>& Outputs() const { return FOutputs; }
    /// The output AOutput describes, null for one the registry never announced.
    const TWaylandOutput* FindOutput(wl_output* AOutput) const;

    /// Registry listener entry point.
    void Global(wl_registry* ARegistry, uint32_t AName, const char* AInterface, uint32_t AVersion);

private:
    void Close();

    wl_display* FDisplay = nullptr;
    wl_registry* FRegistry = nullptr;
    wl_compositor* FCompositor = nullptr;
    wl_subcompositor* FSubcompositor = nullptr;
    wl_shm* FShm = nullptr;
    wl_seat* FSeat = nullptr;
    zwlr_layer_shell_v1* FLayerShell = nullptr;
    xdg_wm_base* FWmBase = nullptr;
    zwlr_screencopy_manager_v1* FScreencopy = nullptr;
    std::deque<TWaylandOutput> FOutputs;
    const wl_seat_listener* FSeatListener = nullptr;
    void* FSeatData = nullptr;
};

} // namespace vorlgl
