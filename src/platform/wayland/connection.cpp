/*
 * Connects to the Wayland compositor, binds the globals the backend uses and keeps a live record
 * of the outputs. Open registers the registry listener and makes two round trips; the registry
 * callbacks hand announcements to Global and GlobalRemoved, and the output callbacks write what
 * the compositor reports straight into the TWaylandOutput they were registered with. That record
 * is shared state: its address is the listeners' data, so an element of FOutputs must stay where
 * it is for as long as its proxies live. Outputs can come and go whenever events are dispatched,
 * also after Open has returned.
 */
#include "platform/wayland/connection.h"

#include "base/exceptions.h"
#include "platform/wayland/protocols.h"
#include "platform/wayland/surface_size.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vorlgl {

namespace {

// libwayland takes plain C callbacks; AData is the connection that Open passed with the listener.
void RegistryGlobal(void* AData, wl_registry* ARegistry, uint32_t AName, const char* AInterface,
                    uint32_t AVersion) {
    static_cast<TWaylandConnection*>(AData)->Global(ARegistry, AName, AInterface, AVersion);
}
void RegistryGlobalRemove(void* AData, wl_registry*, uint32_t AName) {
    static_cast<TWaylandConnection*>(AData)->GlobalRemoved(AName);
}
const wl_registry_listener cRegistryListener = {RegistryGlobal, RegistryGlobalRemove};

void OutputGeometry(void* AData, wl_output*, int32_t AX, int32_t AY, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t ATransform) {
    auto* output = static_cast<TWaylandOutput*>(AData);
    output->X = AX;
    output->Y = AY;
    output->Transform = ATransform;
}
// An output may announce modes it is not using, so the flag picks out the current one. A refused
// size leaves the previous one in place.
void OutputMode(void* AData, wl_output*, uint32_t AFlags, int32_t AWidth, int32_t AHeight, int32_t) {
    auto* output = static_cast<TWaylandOutput*>(AData);
    // A mode no screen has is not taken: every size of the windows and the capture comes from it.
    if ((AFlags & WL_OUTPUT_MODE_CURRENT) && IsSurfaceSide(AWidth) && IsSurfaceSide(AHeight)) {
        output->Width = AWidth;
        output->Height = AHeight;
    }
}
// Nothing to commit here, as each event has already been stored, but the slot needs a function:
// libwayland aborts when an event meets a null handler.
void OutputDone(void*, wl_output*) {
}
void OutputScale(void* AData, wl_output*, int32_t AFactor) {
    static_cast<TWaylandOutput*>(AData)->Scale = OutputScaleOf(AFactor);
}
void OutputName(void* AData, wl_output*, const char* AName) {
    auto* output = static_cast<TWaylandOutput*>(AData);
    output->Name = AName ? AName : "";
    // From here on XdgOutputName leaves Name alone, so the result is the same whichever of the two
    // names arrives first.
    output->NamedByOutput = true;
}
void OutputDescription(void*, wl_output*, const char*) {
}
// Listener tables are filled by name: newer protocol versions add events at the end, left null here
// because the versions bound never send them.
const wl_output_listener cOutputListener = [] {
    wl_output_listener listener{};
    listener.geometry = OutputGeometry;
    listener.mode = OutputMode;
    listener.done = OutputDone;
    listener.scale = OutputScale;
    listener.name = OutputName;
    listener.description = OutputDescription;
    return listener;
}();

// The position alone does not count yet: LogicalArea uses it once XdgOutputSize has set
// LogicalKnown.
void XdgOutputPosition(void* AData, zxdg_output_v1*, int32_t AX, int32_t AY) {
    auto* output = static_cast<TWaylandOutput*>(AData);
    output->LogicalX = AX;
    output->LogicalY = AY;
}
void XdgOutputSize(void* AData, zxdg_output_v1*, int32_t AWidth, int32_t AHeight) {
    auto* output = static_cast<TWaylandOutput*>(AData);
    if (IsSurfaceSide(AWidth) && IsSurfaceSide(AHeight)) {
        output->LogicalWidth = AWidth;
        output->LogicalHeight = AHeight;
        output->LogicalKnown = true;
    }
}
void XdgOutputDone(void*, zxdg_output_v1*) {
}
void XdgOutputName(void* AData, zxdg_output_v1*, const char* AName) {
    // wl_output's own name wins: it is the one the compositor's tools use.
    auto* output = static_cast<TWaylandOutput*>(AData);
    if (!output->NamedByOutput)
        output->Name = AName ? AName : "";
}
void XdgOutputDescription(void*, zxdg_output_v1*, const char*) {
}
const zxdg_output_v1_listener cXdgOutputListener = {XdgOutputPosition, XdgOutputSize, XdgOutputDone,
                                                    XdgOutputName, XdgOutputDescription};

// The pong must carry the ping's own serial; without it the compositor may take the program for
// hung.
void WmBasePing(void*, xdg_wm_base* ABase, uint32_t ASerial) {
    xdg_wm_base_pong(ABase, ASerial);
}
const xdg_wm_base_listener cWmBaseListener = {WmBasePing};

// Binds at the lower of the two versions: offered 6 and wanted 4 gives 4, offered 3 gives 3.
// Asking for more than is offered is a protocol error that ends the connection, and going above
// the wanted version could bring events the listener tables have no handler for.
template <typename T>
T* Bind(wl_registry* ARegistry, uint32_t AName, const wl_interface& AInterface, uint32_t AOffered,
        uint32_t AWanted) {
    return static_cast<T*>(wl_registry_bind(ARegistry, AName, &AInterface, std::min(AOffered, AWanted)));
}

} // namespace

// Runs inside event dispatch, once per announced global, in whatever order the compositor chooses.
// Interfaces not named here are ignored.
void TWaylandConnection::Global(wl_registry* ARegistry, uint32_t AName, const char* AInterface,
                                uint32_t AVersion) {
    const std::string name = AInterface;
    if (name == wl_compositor_interface.name)
        FCompositor = Bind<wl_compositor>(ARegistry, AName, wl_compositor_interface, AVersion, 4);
    else if (name == wl_subcompositor_interface.name)
        FSubcompositor = Bind<wl_subcompositor>(ARegistry, AName, wl_subcompositor_interface, AVersion, 1);
    else if (name == wl_shm_interface.name)
        FShm = Bind<wl_shm>(ARegistry, AName, wl_shm_interface, AVersion, 1);
    else if (name == wl_seat_interface.name && !FSeat) {
        // The first seat is kept and later ones are passed over. A listener already set is
        // attached right after the bind, before the seat's first events can be dispatched, so its
        // capabilities are not missed.
        FSeat = Bind<wl_seat>(ARegistry, AName, wl_seat_interface, AVersion, 5);
        if (FSeatListener)
            wl_seat_add_listener(FSeat, FSeatListener, FSeatData);
    } else if (name == wl_output_interface.name) {
        // The reference goes to libwayland as listener data below, so adding or erasing other
        // outputs must not move this element.
        TWaylandOutput& output = FOutputs.emplace_back();
        output.Global = AName;
        // Version 4 names the output.
        output.Version = std::min(AVersion, 4u);
        output.Output = Bind<wl_output>(ARegistry, AName, wl_output_interface, AVersion, 4);
        wl_output_add_listener(output.Output, &cOutputListener, &output);
        // Does nothing while the xdg output manager is still unannounced; the loop in that
        // manager's branch then catches up.
        WatchXdgOutput(output);
    } else if (name == zxdg_output_manager_v1_interface.name && !FXdgOutputs) {
        // Version 2 names the outputs; the outputs announced before it get theirs now.
        FXdgOutputs =
            Bind<zxdg_output_manager_v1>(ARegistry, AName, zxdg_output_manager_v1_interface, AVersion, 3);
        FXdgOutputsNamed = AVersion >= 2;
        for (TWaylandOutput& output : FOutputs)
            WatchXdgOutput(output);
    } else if (name == zwlr_layer_shell_v1_interface.name)
        FLayerShell = Bind<zwlr_layer_shell_v1>(ARegistry, AName, zwlr_layer_shell_v1_interface, AVersion, 4);
    else if (name == xdg_wm_base_interface.name) {
        FWmBase = Bind<xdg_wm_base>(ARegistry, AName, xdg_wm_base_interface, AVersion, 1);
        xdg_wm_base_add_listener(FWmBase, &cWmBaseListener, this);
    } else if (name == zwlr_screencopy_manager_v1_interface.name)
        FScreencopy = Bind<zwlr_screencopy_manager_v1>(ARegistry, AName, zwlr_screencopy_manager_v1_interface,
                                                       AVersion, 2);
}

// Called from both announcement orders, output first or manager first; the check on XdgOutput
// keeps an output from getting a second object and listener.
void TWaylandConnection::WatchXdgOutput(TWaylandOutput& AOutput) {
    if (!FXdgOutputs || AOutput.XdgOutput)
        return;
    AOutput.XdgOutput = zxdg_output_manager_v1_get_xdg_output(FXdgOutputs, AOutput.Output);
    zxdg_output_v1_add_listener(AOutput.XdgOutput, &cXdgOutputListener, &AOutput);
}

// Frees the proxies only; the caller takes the element out of FOutputs. The xdg output goes before
// the wl_output it describes. The release request, which tells the compositor, exists from version
// 3 on, so for an older binding just the local proxy is destroyed.
void TWaylandConnection::DestroyOutput(TWaylandOutput& AOutput) {
    if (AOutput.XdgOutput)
        zxdg_output_v1_destroy(AOutput.XdgOutput);
    if (AOutput.Version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(AOutput.Output);
    else
        wl_output_destroy(AOutput.Output);
}

// The registry reports removals of other kinds of globals too; a name that matches no output
// changes nothing.
void TWaylandConnection::GlobalRemoved(uint32_t AName) {
    for (auto it = FOutputs.begin(); it != FOutputs.end(); ++it) {
        if (it->Global != AName)
            continue;
        // Told first, while the wl_output is still valid, so that the receiver can let go of what
        // refers to it.
        if (FOnOutputRemoved)
            FOnOutputRemoved(it->Output);
        DestroyOutput(*it);
        FOutputs.erase(it);
        // The erase has invalidated the iterator, and a global name belongs to one output.
        return;
    }
}

// Returns an empty string while a name is still to come from wl_output version 4 or the xdg
// output. Otherwise global 7 becomes "wl_output-7".
std::string TWaylandConnection::NameOf(const TWaylandOutput& AOutput) const {
    if (!AOutput.Name.empty() || AOutput.Version >= 4 || FXdgOutputsNamed)
        return AOutput.Name;
    // Nothing will name it: the registry's name of its global, the same for every client.
    return Format("wl_output-%u", AOutput.Global);
}

void TWaylandOutput::LogicalArea(int& AX, int& AY, int& AWidth, int& AHeight) const {
    if (LogicalKnown) {
        AX = LogicalX;
        AY = LogicalY;
        AWidth = LogicalWidth;
        AHeight = LogicalHeight;
        return;
    }
    // Without an xdg output size the area is estimated from the mode: 3840 pixels at scale 2 give
    // 1920. The division drops any remainder, and the lower bound of 1 prevents dividing by zero.
    AX = X;
    AY = Y;
    AWidth = PixelWidth() / std::max(Scale, 1);
    AHeight = PixelHeight() / std::max(Scale, 1);
}

// On failure AError says why and no display stays open.
bool TWaylandConnection::Open(std::string& AError) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // Checked here because wl_display_connect would fall back to a default socket name when given
    // null.
    if (!name || !*name) {
        AError = "No Wayland compositor: WAYLAND_DISPLAY is not set";
        return false;
    }
    FDisplay = wl_display_connect(name);
    if (!FDisplay) {
        AError = Format("Cannot connect to the Wayland compositor %s: %s", name, std::strerror(errno));
        return false;
    }
    FRegistry = wl_display_get_registry(FDisplay);
    // The listener must be in place before the first round trip, which delivers the globals;
    // binding them there causes the events that the second one collects.
    wl_registry_add_listener(FRegistry, &cRegistryListener, this);
    wl_display_roundtrip(FDisplay);
    // A second round trip reads the outputs' names and modes and the seat's capabilities.
    wl_display_roundtrip(FDisplay);
    // Either shell will do. The seat, screencopy and the xdg output manager may be absent, so
    // users of those must expect null.
    if (!FCompositor || !FSubcompositor || !FShm || (!FLayerShell && !FWmBase) || FOutputs.empty()) {
        AError = Format("The Wayland compositor %s lacks what a full-screen window needs "
                        "(wl_compositor, wl_subcompositor, wl_shm, an output, and a layer or xdg shell)",
                        name);
        Close();
        return false;
    }
    return true;
}

// Can be called repeatedly, since a null FDisplay means there is nothing to close. Proxies are
// destroyed before the disconnect because they belong to the display. FOnOutputRemoved is not
// called for the outputs dropped here.
void TWaylandConnection::Close() {
    if (!FDisplay)
        return;
    for (TWaylandOutput& output : FOutputs)
        DestroyOutput(output);
    FOutputs.clear();
    if (FXdgOutputs)
        zxdg_output_manager_v1_destroy(FXdgOutputs);
    if (FScreencopy)
        zwlr_screencopy_manager_v1_destroy(FScreencopy);
    if (FWmBase)
        xdg_wm_base_destroy(FWmBase);
    // The proxy alone: the layer shell's own destructor request is newer than some compositors'.
    if (FLayerShell)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(FLayerShell));
    if (FSeat)
        wl_seat_destroy(FSeat);
    if (FShm)
        wl_shm_destroy(FShm);
    if (FSubcompositor)
        wl_subcompositor_destroy(FSubcompositor);
    if (FCompositor)
        wl_compositor_destroy(FCompositor);
    if (FRegistry)
        wl_registry_destroy(FRegistry);
    wl_display_disconnect(FDisplay);
    // Cleared so that a later Open starts afresh: Global skips a seat or an xdg output manager
    // while the old pointer is still set.
    FDisplay = nullptr;
    FRegistry = nullptr;
    FCompositor = nullptr;
    FSubcompositor = nullptr;
    FShm = nullptr;
    FSeat = nullptr;
    FLayerShell = nullptr;
    FWmBase = nullptr;
    FScreencopy = nullptr;
    FXdgOutputs = nullptr;
    FXdgOutputsNamed = false;
}

// The result points into FOutputs and is valid until that output is removed or the connection
// closed; null when the output is already gone.
const TWaylandOutput* TWaylandConnection::FindOutput(wl_output* AOutput) const {
    for (const TWaylandOutput& output : FOutputs)
        if (output.Output == AOutput)
            return &output;
    return nullptr;
}

// Tests by really connecting, then disconnects at once; no globals are checked, so Open can still
// refuse the same compositor.
bool WaylandSessionReachable(const char* AWaylandDisplay) {
    if (!AWaylandDisplay || !*AWaylandDisplay)
        return false;
    wl_display* display = wl_display_connect(AWaylandDisplay);
    if (!display)
        return false;
    wl_display_disconnect(display);
    return true;
}

} // namespace vorlgl
