#pragma once
// The connection to the compositor and the globals it offers: the display, its registry, the
// proxies bound from it (compositor, subcompositor, shared memory, seat, shells, screencopy) and the
// outputs with their names, places, current modes and scales, kept true as outputs come and go.
// Owns all of them for the life of the process (an output until the registry takes it back); the
// windows, the input and the capture borrow them and never destroy them.

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>

struct zwlr_layer_shell_v1;
struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct xdg_wm_base;

namespace vorlgl {

/// One wl_output as its events describe it: its name, position, current mode in its own pixels (as
/// the output is mounted, so sideways for a quarter turn), and its integer scale; where the
/// compositor offers xdg-output, its place and size in the compositor's logical layout.
struct TWaylandOutput {
    wl_output* Output = nullptr;
    zxdg_output_v1* XdgOutput = nullptr;
    /// The registry's name of its global, which global_remove names when it goes.
    uint32_t Global = 0;
    uint32_t Version = 1;
    /// wl_output's own name (version 4), else xdg-output's; empty until one of them said it.
    std::string Name;
    bool NamedByOutput = false;
    int X = 0, Y = 0, Width = 0, Height = 0, Scale = 1;
    int32_t Transform = WL_OUTPUT_TRANSFORM_NORMAL;
    bool LogicalKnown = false;
    int LogicalX = 0, LogicalY = 0, LogicalWidth = 0, LogicalHeight = 0;

    /// Its size in pixels as the user sees it (the picture a capture gives), 0 x 0 before its mode.
    int PixelWidth() const { return Sideways() ? Height : Width; }
    int PixelHeight() const { return Sideways() ? Width : Height; }
    bool Sideways() const { return Transform & 1; } // the quarter turns, flipped or not
    /// Its place and size in the layout: xdg-output's, else the position wl_output gives and its
    /// pixels divided by its scale.
    void LogicalArea(int& AX, int& AY, int& AWidth, int& AHeight) const;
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
    /// The outputs in the order the registry announced them; not empty once Open succeeded, though
    /// the compositor may take every one of them away later. An output keeps its address until it
    /// goes.
    const std::list<TWaylandOutput>& Outputs() const { return FOutputs; }
    /// The output AOutput describes, null for one the registry never announced or took back.
    const TWaylandOutput* FindOutput(wl_output* AOutput) const;
    /// AOutput's name: its own or xdg-output's; where the compositor offers neither, one made of its
    /// global's name ("wl_output-38"), which every client of the compositor sees alike. Empty while
    /// a name is still to come.
    std::string NameOf(const TWaylandOutput& AOutput) const;
    /// Told of an output that goes, before its proxy is destroyed.
    void SetOnOutputRemoved(std::function<void(wl_output*)> AHandler) {
        FOnOutputRemoved = std::move(AHandler);
    }

    /// Registry listener entry points.
    void Global(wl_registry* ARegistry, uint32_t AName, const char* AInterface, uint32_t AVersion);
    void GlobalRemoved(uint32_t AName);

private:
    void Close();
    void WatchXdgOutput(TWaylandOutput& AOutput);
    static void DestroyOutput(TWaylandOutput& AOutput);

    wl_display* FDisplay = nullptr;
    wl_registry* FRegistry = nullptr;
    wl_compositor* FCompositor = nullptr;
    wl_subcompositor* FSubcompositor = nullptr;
    wl_shm* FShm = nullptr;
    wl_seat* FSeat = nullptr;
    zwlr_layer_shell_v1* FLayerShell = nullptr;
    xdg_wm_base* FWmBase = nullptr;
    zwlr_screencopy_manager_v1* FScreencopy = nullptr;
    zxdg_output_manager_v1* FXdgOutputs = nullptr;
    bool FXdgOutputsNamed = false;
    // A list keeps each output where it is while others come and go, so the listeners' pointers
    // stay good.
    std::list<TWaylandOutput> FOutputs;
    std::function<void(wl_output*)> FOnOutputRemoved;
    const wl_seat_listener* FSeatListener = nullptr;
    void* FSeatData = nullptr;
};

} // namespace vorlgl
