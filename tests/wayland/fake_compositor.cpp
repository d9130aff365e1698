// A compositor of our own for the faults a real one cannot be made to show: it offers what the saver
// needs (compositor, subsurfaces, shared memory, one output, the layer shell, screencopy) and
// answers as a well-behaved compositor would, except where a setting makes it answer wrongly or not
// at all. Lines on standard output tell the test what happened:
//   "socket NAME" once it listens (in $XDG_RUNTIME_DIR), "layer surface NAMESPACE" for each layer
//   surface made, "capture requested" for each capture, "attached NAMESPACE WIDTHxHEIGHT" for each
//   buffer a layer surface commits.
//
//   wayland_fake_compositor [SETTING=VALUE]...
//     output=WxH         the output's mode (640x480)
//     scale=N            the output's scale (1); any 32-bit number
//     configure=WxH      the size each "vorlgl" layer surface is configured to (the output's, in
//                        surface units); any 32-bit numbers
//     probe=answer|mute  mute: a layer surface named "vorlgl-probe" is never configured
//     capture=answer|mute|freeze|fail
//                        mute: a capture is never answered (round trips still are); freeze: on a
//                        capture the compositor stops reading anything; fail: the capture fails
//     frame=FORMAT,W,H,STRIDE
//                        the capture buffer described (xrgb or xbgr, or a number; the output's size
//                        and 4 bytes a pixel by default)
//     yinvert=1          the copied picture is upside down
// A copied picture has blue = x, green = y (both modulo 256) and red = 0x80 at each pixel, and 0xee
// in every byte of a row's padding.

#include <wayland-server.h>

// The layer-shell description names a parameter "namespace", a keyword of C++.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-server-protocol.h"
#undef namespace
#include "wlr-screencopy-unstable-v1-server-protocol.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// ReadSetting fills these before main opens the socket and they are only read afterwards, so each
// client meets the same behaviour for the whole run.
struct TSettings {
    int32_t OutputWidth = 640, OutputHeight = 480;
    int32_t Scale = 1;
    // A flag of its own, since 0x0 is a size a test may want sent and so cannot stand for "not
    // given". FrameGiven exists for the same reason.
    bool ConfigureGiven = false;
    uint32_t ConfigureWidth = 0, ConfigureHeight = 0;
    bool MuteProbe = false;
    std::string Capture = "answer";
    bool FrameGiven = false;
    uint32_t FrameFormat = WL_SHM_FORMAT_XRGB8888;
    uint32_t FrameWidth = 0, FrameHeight = 0, FrameStride = 0;
    bool YInvert = false;
};

// Shared by the request handlers, whose signatures are fixed by the protocol tables and leave no
// room for passing these along.
TSettings GSettings;
wl_display* GDisplay = nullptr;

// Flushed line by line: into a pipe, standard output is buffered in blocks, and a test waiting for
// a line would not see it. This matters most before a freeze, after which nothing is written.
void Say(const std::string& ALine) {
    std::printf("%s\n", ALine.c_str());
    std::fflush(stdout);
}

// Base 0 takes decimal, 0x hexadecimal and leading-zero octal. Text without a number gives 0, and
// larger values keep their low 32 bits. A minus sign wraps, so "-1" becomes 4294967295, which the
// signed settings turn back into -1.
uint32_t Number(const std::string& AText) {
    return static_cast<uint32_t>(std::strtoull(AText.c_str(), nullptr, 0));
}

// Splits at the first 'x', so "640x480" gives 640 and 480. The first number therefore cannot be
// written in hexadecimal: its own 'x' would be taken as the separator. Without an 'x' the outputs
// stay untouched.
bool Pair(const std::string& AText, uint32_t& AFirst, uint32_t& ASecond) {
    const size_t x = AText.find('x');
    if (x == std::string::npos)
        return false;
    AFirst = Number(AText.substr(0, x));
    ASecond = Number(AText.substr(x + 1));
    return true;
}

// Applies one KEY=VALUE to GSettings; false means an unknown key or a value refused. A condition
// such as a failed Pair or an unlisted word drops through the chain to the last branch, which
// refuses it. Given twice, a key keeps its last value.
bool ReadSetting(const std::string& AArgument) {
    const size_t equals = AArgument.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string key = AArgument.substr(0, equals), value = AArgument.substr(equals + 1);
    uint32_t a = 0, b = 0;
    if (key == "output" && Pair(value, a, b)) {
        GSettings.OutputWidth = static_cast<int32_t>(a);
        GSettings.OutputHeight = static_cast<int32_t>(b);
    } else if (key == "scale") {
        GSettings.Scale = static_cast<int32_t>(Number(value));
    } else if (key == "configure" && Pair(value, a, b)) {
        GSettings.ConfigureGiven = true;
        GSettings.ConfigureWidth = a;
        GSettings.ConfigureHeight = b;
    } else if (key == "probe" && (value == "answer" || value == "mute")) {
        GSettings.MuteProbe = value == "mute";
    } else if (key == "capture" &&
               (value == "answer" || value == "mute" || value == "freeze" || value == "fail")) {
        GSettings.Capture = value;
    } else if (key == "frame") {
        // The 15 in the scan below leaves room for the closing zero. All four fields must convert:
        // "xrgb,640,480" yields three and is refused before any setting changes.
        char format[16] = {};
        unsigned width = 0, height = 0, stride = 0;
        if (std::sscanf(value.c_str(), "%15[^,],%u,%u,%u", format, &width, &height, &stride) != 4)
            return false;
        GSettings.FrameGiven = true;
        GSettings.FrameFormat = std::strcmp(format, "xrgb") == 0   ? uint32_t(WL_SHM_FORMAT_XRGB8888)
                                : std::strcmp(format, "xbgr") == 0 ? uint32_t(WL_SHM_FORMAT_XBGR8888)
                                                                   : Number(format);
        GSettings.FrameWidth = width;
        GSettings.FrameHeight = height;
        GSettings.FrameStride = stride;
    } else if (key == "yinvert") {
        GSettings.YInvert = value == "1";
    } else {
        return false;
    }
    return true;
}

// ---- surfaces ----

struct TLayer;

/// A wl_surface: the buffer its next commit shows, the frame callbacks it owes, its layer role.
struct TSurface {
    wl_resource* Resource = nullptr;
    wl_resource* Pending = nullptr; // the attached buffer, until committed or destroyed
    // Linked into the attached buffer's destroy signal exactly while Pending is set; the two must
    // change together.
    wl_listener PendingGone{};
    wl_list Callbacks; // frame callbacks, answered on the next commit
    // Null without a layer role, and again once the layer surface is destroyed, which
    // LayerDestroyed sees to.
    TLayer* Layer = nullptr;
    // Keeps wl_surface.enter to at most one per surface, however many buffers follow.
    bool Entered = false;
};

/// A layer surface: its namespace and whether it was configured.
struct TLayer {
    wl_resource* Resource = nullptr;
    // Null when the wl_surface went first; SurfaceDestroyed clears it.
    TSurface* Surface = nullptr;
    std::string Namespace;
    bool Configured = false;
};

// Declared early for SurfaceCommit; the list it searches belongs to the globals further down.
wl_resource* GOutputOfClient(wl_client* AClient);

void Destroy(wl_client*, wl_resource* AResource) {
    wl_resource_destroy(AResource);
}

// The link is valid only while Pending is set, so removing it without that check would follow
// pointers that lead nowhere. Safe to call repeatedly.
void ForgetPending(TSurface& ASurface) {
    if (ASurface.Pending)
        wl_list_remove(&ASurface.PendingGone.link);
    ASurface.Pending = nullptr;
}

// Runs when the client destroys a buffer it attached but has not committed. Without it Pending
// would dangle and the next commit would read a freed resource.
void PendingDestroyed(wl_listener* AListener, void*) {
    TSurface* surface = wl_container_of(AListener, surface, PendingGone);
    wl_list_remove(&surface->PendingGone.link);
    surface->Pending = nullptr;
}

void SurfaceAttach(wl_client*, wl_resource* AResource, wl_resource* ABuffer, int32_t, int32_t) {
    auto* surface = static_cast<TSurface*>(wl_resource_get_user_data(AResource));
    // The earlier buffer is let go first: a listener can sit in only one signal's list, and a
    // second attach replaces the first. A null buffer just leaves nothing pending, so the next
    // commit reports and releases nothing.
    ForgetPending(*surface);
    if (!ABuffer)
        return;
    surface->Pending = ABuffer;
    surface->PendingGone.notify = PendingDestroyed;
    wl_resource_add_destroy_listener(ABuffer, &surface->PendingGone);
}
void SurfaceDamage(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {
}
// Queues the callback through its own resource link. Adding before the head's neighbour,
// Callbacks.prev, puts it at the tail, so a commit answers callbacks in the order they were asked
// for.
void SurfaceFrame(wl_client* AClient, wl_resource* AResource, uint32_t AId) {
    auto* surface = static_cast<TSurface*>(wl_resource_get_user_data(AResource));
    wl_resource* callback = wl_resource_create(AClient, &wl_callback_interface, 1, AId);
    // Taken off the list when the client goes before the next commit answers it.
    wl_resource_set_implementation(callback, nullptr, nullptr, [](wl_resource* ACallback) {
        wl_list_remove(wl_resource_get_link(ACallback));
    });
    wl_list_insert(surface->Callbacks.prev, wl_resource_get_link(callback));
}
void SurfaceRegion(wl_client*, wl_resource*, wl_resource*) {
}

// Sends the one configure event a layer surface gets here. The output's mode is divided by the
// scale to give surface units: 640x480 at scale 2 gives 320x240. A scale of 0 or below counts as
// 1, which avoids a division by zero while BindOutput still announces the odd value.
void ConfigureLayer(TLayer& ALayer) {
    ALayer.Configured = true;
    uint32_t width = static_cast<uint32_t>(GSettings.OutputWidth / std::max(GSettings.Scale, 1));
    uint32_t height = static_cast<uint32_t>(GSettings.OutputHeight / std::max(GSettings.Scale, 1));
    if (GSettings.ConfigureGiven && ALayer.Namespace == "vorlgl") {
        width = GSettings.ConfigureWidth;
        height = GSettings.ConfigureHeight;
    }
    zwlr_layer_surface_v1_send_configure(ALayer.Resource, wl_display_next_serial(GDisplay), width, height);
}

// Applies a commit in order: report and release the pending buffer, answer the frame callbacks,
// then configure a layer surface that has not been configured. The client's first commit, made
// without a buffer, thus brings the configure it waits for before drawing.
void SurfaceCommit(wl_client* AClient, wl_resource* AResource) {
    auto* surface = static_cast<TSurface*>(wl_resource_get_user_data(AResource));
    if (surface->Pending) {
        // Copied at once, as a compositor that keeps its own copy does: the client has it back.
        wl_resource* buffer = surface->Pending;
        // Unhooks the listener and clears Pending, hence the local copy above; a later commit
        // without a new attach reports no buffer again.
        ForgetPending(*surface);
        // Null for a buffer that is not shared memory, which is released without an "attached"
        // line. Surfaces without a layer role, subsurfaces among them, are not reported either.
        if (wl_shm_buffer* shm = wl_shm_buffer_get(buffer); shm && surface->Layer)
            Say("attached " + surface->Layer->Namespace + " " + std::to_string(wl_shm_buffer_get_width(shm)) +
                "x" + std::to_string(wl_shm_buffer_get_height(shm)));
        wl_buffer_send_release(buffer);
        if (surface->Layer && !surface->Entered) {
            surface->Entered = true;
            if (wl_resource* output = GOutputOfClient(AClient))
                wl_surface_send_enter(AResource, output);
        }
    }
    wl_resource *callback, *next;
    // The safe form is needed because destroying a callback runs its destructor, which takes it
    // off this very list.
    wl_resource_for_each_safe(callback, next, &surface->Callbacks) {
        wl_callback_send_done(callback, 0);
        wl_resource_destroy(callback);
    }
    TLayer* layer = surface->Layer;
    if (layer && !layer->Configured && !(GSettings.MuteProbe && layer->Namespace == "vorlgl-probe"))
        ConfigureLayer(*layer);
}
void SurfaceNumber(wl_client*, wl_resource*, int32_t) {
}
void SurfaceOffset(wl_client*, wl_resource*, int32_t, int32_t) {
}
// Requests are dispatched by position, so the order must follow the protocol. Handlers are shared
// where signatures match: SurfaceRegion stands for the opaque and input regions, SurfaceNumber for
// transform and scale, SurfaceDamage also for damage_buffer. The offset request belongs to version
// 5, above the 4 that main offers.
const struct wl_surface_interface cSurface = {Destroy,       SurfaceAttach, SurfaceDamage, SurfaceFrame,
                                              SurfaceRegion, SurfaceRegion, SurfaceCommit, SurfaceNumber,
                                              SurfaceNumber, SurfaceDamage, SurfaceOffset};

// Runs on the client's destroy request and when the client disconnects, and frees the TSurface
// made in CreateSurface.
void SurfaceDestroyed(wl_resource* AResource) {
    auto* surface = static_cast<TSurface*>(wl_resource_get_user_data(AResource));
    ForgetPending(*surface);
    wl_resource *callback, *next;
    // Callbacks can outlive the surface, and their destructors unlink them later. Each is taken
    // out and its link made to point at itself, so that later removal touches neither the freed
    // list head nor null pointers.
    wl_resource_for_each_safe(callback, next, &surface->Callbacks) {
        wl_list_remove(wl_resource_get_link(callback));
        wl_list_init(wl_resource_get_link(callback));
    }
    // The layer surface may be destroyed after this one and would otherwise write through a
    // dangling pointer.
    if (surface->Layer)
        surface->Layer->Surface = nullptr;
    delete surface;
}

void RegionRect(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {
}
const struct wl_region_interface cRegion = {Destroy, RegionRect, RegionRect};

// The resource owns the new TSurface through its user data. The list head must be initialised
// before any frame request inserts into it. The surface takes the version the client bound the
// compositor at.
void CreateSurface(wl_client* AClient, wl_resource* AResource, uint32_t AId) {
    auto* surface = new TSurface;
    wl_list_init(&surface->Callbacks);
    surface->Resource =
        wl_resource_create(AClient, &wl_surface_interface, wl_resource_get_version(AResource), AId);
    wl_resource_set_implementation(surface->Resource, &cSurface, surface, SurfaceDestroyed);
}
void CreateRegion(wl_client* AClient, wl_resource*, uint32_t AId) {
    wl_resource* region = wl_resource_create(AClient, &wl_region_interface, 1, AId);
    wl_resource_set_implementation(region, &cRegion, nullptr, nullptr);
}
const struct wl_compositor_interface cCompositor = {CreateSurface, CreateRegion};

void SubsurfacePosition(wl_client*, wl_resource*, int32_t, int32_t) {
}
void SubsurfacePlace(wl_client*, wl_resource*, wl_resource*) {
}
void SubsurfaceMode(wl_client*, wl_resource*) {
}
// Position, stacking and sync mode are accepted and dropped.
const struct wl_subsurface_interface cSubsurface = {Destroy,         SubsurfacePosition, SubsurfacePlace,
                                                    SubsurfacePlace, SubsurfaceMode,     SubsurfaceMode};
// No link between child and parent is kept, so a subsurface's commit takes effect at once instead
// of waiting for its parent's.
void GetSubsurface(wl_client* AClient, wl_resource*, uint32_t AId, wl_resource*, wl_resource*) {
    wl_resource* subsurface = wl_resource_create(AClient, &wl_subsurface_interface, 1, AId);
    wl_resource_set_implementation(subsurface, &cSubsurface, nullptr, nullptr);
}
const struct wl_subcompositor_interface cSubcompositor = {Destroy, GetSubsurface};

// ---- the output ----

void OutputRelease(wl_client*, wl_resource* AResource) {
    wl_resource_destroy(AResource);
}
// The release request came with version 3 of wl_output, and main offers 2; the entry fills the
// table.
const struct wl_output_interface cOutput = {OutputRelease};

// ---- the layer shell ----

void LayerSize(wl_client*, wl_resource*, uint32_t, uint32_t) {
}
void LayerAnchor(wl_client*, wl_resource*, uint32_t) {
}
void LayerZone(wl_client*, wl_resource*, int32_t) {
}
void LayerMargin(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {
}
void LayerPopup(wl_client*, wl_resource*, wl_resource*) {
}
void LayerAck(wl_client*, wl_resource*, uint32_t) {
}
// LayerAnchor takes three slots because anchor, keyboard interactivity and layer each pass a
// single unsigned number. Acknowledgements are ignored, so a buffer is accepted whether or not the
// client acknowledged its configure.
const struct zwlr_layer_surface_v1_interface cLayerSurface = {
    LayerSize, LayerAnchor, LayerZone, LayerMargin, LayerAnchor, LayerPopup, LayerAck, Destroy, LayerAnchor};
// Clears the surface's pointer back, as SurfaceDestroyed does in the other direction, so the two
// may be destroyed in either order.
void LayerDestroyed(wl_resource* AResource) {
    auto* layer = static_cast<TLayer*>(wl_resource_get_user_data(AResource));
    if (layer->Surface)
        layer->Surface->Layer = nullptr;
    delete layer;
}
// Ties the new TLayer and its surface to each other. The output and layer asked for are ignored,
// and nothing is configured yet: that waits for the surface's next commit.
void GetLayerSurface(wl_client* AClient, wl_resource* AResource, uint32_t AId, wl_resource* ASurface,
                     wl_resource*, uint32_t, const char* ANamespace) {
    auto* layer = new TLayer;
    // The cast holds because CreateSurface makes all wl_surface resources here and gives each a
    // TSurface.
    layer->Surface = static_cast<TSurface*>(wl_resource_get_user_data(ASurface));
    layer->Surface->Layer = layer;
    layer->Namespace = ANamespace;
    Say("layer surface " + layer->Namespace);
    layer->Resource = wl_resource_create(AClient, &zwlr_layer_surface_v1_interface,
                                         wl_resource_get_version(AResource), AId);
    wl_resource_set_implementation(layer->Resource, &cLayerSurface, layer, LayerDestroyed);
}
const struct zwlr_layer_shell_v1_interface cLayerShell = {GetLayerSurface, Destroy};

// ---- screencopy ----

void FrameCopy(wl_client*, wl_resource* AFrame, wl_resource* ABuffer) {
    wl_shm_buffer* shm = wl_shm_buffer_get(ABuffer);
    if (!shm) {
        zwlr_screencopy_frame_v1_send_failed(AFrame);
        return;
    }
    // Within the buffer the client made, whatever was described.
    const int32_t width = wl_shm_buffer_get_width(shm), height = wl_shm_buffer_get_height(shm);
    const int32_t stride = wl_shm_buffer_get_stride(shm);
    // Between begin and end, libwayland turns a fault from a pool the client has shrunk into a
    // protocol error for that client instead of a crash here.
    wl_shm_buffer_begin_access(shm);
    auto* data = static_cast<uint8_t*>(wl_shm_buffer_get_data(shm));
    const bool bgr = wl_shm_buffer_get_format(shm) == WL_SHM_FORMAT_XBGR8888;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = data + size_t(y) * size_t(stride);
        // The whole row is filled first and pixels then overwrite it, so what remains is the
        // padding: at width 2 and stride 12, bytes 8 to 11 keep 0xee.
        std::memset(row, 0xee, size_t(stride));
        const int32_t shown = GSettings.YInvert ? height - 1 - y : y;
        // The second condition keeps a pixel's four bytes inside a stride too short for the width:
        // a stride of 10 takes pixels 0 and 1 only, as the third would end at byte 11.
        for (int32_t x = 0; x < width && 4 * x + 3 < stride; ++x) {
            uint8_t* pixel = row + 4 * x;
            // In memory XRGB8888 runs blue, green, red, unused and XBGR8888 red, green, blue,
            // unused, so only bytes 0 and 2 trade places. Any other format is written in the first
            // order.
            pixel[bgr ? 2 : 0] = static_cast<uint8_t>(x);
            pixel[1] = static_cast<uint8_t>(shown);
            pixel[bgr ? 0 : 2] = 0x80;
            pixel[3] = 0xff;
        }
    }
    wl_shm_buffer_end_access(shm);
    zwlr_screencopy_frame_v1_send_flags(AFrame,
                                        GSettings.YInvert ? ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT : 0);
    zwlr_screencopy_frame_v1_send_ready(AFrame, 0, 0, 0);
}
// Does not wait for the output to change and sends no damage event, since the picture is always
// the same.
void FrameCopyWithDamage(wl_client* AClient, wl_resource* AFrame, wl_resource* ABuffer) {
    FrameCopy(AClient, AFrame, ABuffer);
}
const struct zwlr_screencopy_frame_v1_interface cFrame = {FrameCopy, Destroy, FrameCopyWithDamage};

// Reports the request, then behaves as the capture setting says. Normally it only describes the
// buffer; the client makes one to match and FrameCopy fills it.
void CaptureOutput(wl_client* AClient, wl_resource* AResource, uint32_t AId, int32_t, wl_resource*) {
    Say("capture requested");
    wl_resource* frame = wl_resource_create(AClient, &zwlr_screencopy_frame_v1_interface,
                                            wl_resource_get_version(AResource), AId);
    wl_resource_set_implementation(frame, &cFrame, nullptr, nullptr);
    // pause returns after a caught signal, hence the endless loop around it. The handler never
    // gets back to the event loop, so events already queued stay unsent.
    if (GSettings.Capture == "freeze") {
        // Stuck: nothing is read or answered any more, round trips included.
        for (;;)
            pause();
    }
    if (GSettings.Capture == "mute")
        return;
    // The failure comes in place of the buffer description, so the client learns of it before it
    // could ask for a copy.
    if (GSettings.Capture == "fail") {
        zwlr_screencopy_frame_v1_send_failed(frame);
        return;
    }
    // A given frame replaces width, height and stride together and need not agree with the output,
    // so a client can be handed a false description. Otherwise 640 pixels make a stride of 2560.
    const uint32_t width = GSettings.FrameGiven ? GSettings.FrameWidth : uint32_t(GSettings.OutputWidth);
    const uint32_t height = GSettings.FrameGiven ? GSettings.FrameHeight : uint32_t(GSettings.OutputHeight);
    const uint32_t stride = GSettings.FrameGiven ? GSettings.FrameStride : 4 * width;
    zwlr_screencopy_frame_v1_send_buffer(frame, GSettings.FrameFormat, width, height, stride);
}
// The rectangle is ignored: the description covers the whole output, as for CaptureOutput.
void CaptureRegion(wl_client* AClient, wl_resource* AResource, uint32_t AId, int32_t ACursor,
                   wl_resource* AOutput, int32_t, int32_t, int32_t, int32_t) {
    CaptureOutput(AClient, AResource, AId, ACursor, AOutput);
}
const struct zwlr_screencopy_manager_v1_interface cScreencopy = {CaptureOutput, CaptureRegion, Destroy};

// ---- globals ----

wl_list GOutputs; // every client's output resources

// New bindings go to the front, so a client that bound the output twice gets its latest one. Null
// when it bound none.
wl_resource* GOutputOfClient(wl_client* AClient) {
    wl_resource* output;
    wl_resource_for_each(output, &GOutputs) {
        if (wl_resource_get_client(output) == AClient)
            return output;
    }
    return nullptr;
}

/// A global whose objects keep no state of their own.
struct TPlainGlobal {
    const wl_interface* Interface;
    const void* Implementation;
};
const TPlainGlobal cCompositorGlobal = {&wl_compositor_interface, &cCompositor};
const TPlainGlobal cSubcompositorGlobal = {&wl_subcompositor_interface, &cSubcompositor};
const TPlainGlobal cLayerShellGlobal = {&zwlr_layer_shell_v1_interface, &cLayerShell};
const TPlainGlobal cScreencopyGlobal = {&zwlr_screencopy_manager_v1_interface, &cScreencopy};

// Runs for each client that binds. The version is the client's choice, up to the one offered;
// libwayland refuses more.
void BindPlain(wl_client* AClient, void* AGlobal, uint32_t AVersion, uint32_t AId) {
    const auto* global = static_cast<const TPlainGlobal*>(AGlobal);
    wl_resource* resource = wl_resource_create(AClient, global->Interface, static_cast<int>(AVersion), AId);
    wl_resource_set_implementation(resource, global->Implementation, nullptr, nullptr);
}

// The display keeps the address of AGlobal and hands it to BindPlain at each bind, so it must live
// as long as the display: pass the constants above, never a temporary. The const_cast only fits
// the C signature; BindPlain reads it as const.
void AddPlainGlobal(const TPlainGlobal& AGlobal, int AVersion) {
    wl_global_create(GDisplay, AGlobal.Interface, AVersion, const_cast<TPlainGlobal*>(&AGlobal), BindPlain);
}

// Describes the output as soon as it is bound, so one round trip after binding gives the client
// all of it.
void BindOutput(wl_client* AClient, void* AData, uint32_t AVersion, uint32_t AId) {
    wl_resource* output = wl_resource_create(AClient, &wl_output_interface, static_cast<int>(AVersion), AId);
    wl_resource_set_implementation(output, &cOutput, nullptr, [](wl_resource* AOutput) {
        wl_list_remove(wl_resource_get_link(AOutput));
    });
    wl_list_insert(&GOutputs, wl_resource_get_link(output));
    (void)AData;
    wl_output_send_geometry(output, 0, 0, 300, 200, WL_OUTPUT_SUBPIXEL_UNKNOWN, "fake", "fake",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    // The refresh rate is in millihertz: 60000 is 60 Hz.
    wl_output_send_mode(output, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, GSettings.OutputWidth,
                        GSettings.OutputHeight, 60000);
    // Scale and done exist from version 2 on; a client bound at version 1 must not be sent them.
    if (AVersion >= 2) {
        wl_output_send_scale(output, GSettings.Scale);
        wl_output_send_done(output);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Settings are checked before anything is opened, so a mistyped one ends with status 2 and no
    // "socket" line.
    for (int i = 1; i < argc; ++i)
        if (!ReadSetting(argv[i])) {
            std::fprintf(stderr, "wayland_fake_compositor: unknown setting '%s'\n", argv[i]);
            return 2;
        }
    wl_list_init(&GOutputs);
    GDisplay = wl_display_create();
    // Picks the first free wayland-N name, so several compositors can run side by side; the test
    // learns the name from the line printed below.
    const char* socket = wl_display_add_socket_auto(GDisplay);
    if (!socket) {
        std::fprintf(stderr, "wayland_fake_compositor: cannot listen (is XDG_RUNTIME_DIR set?)\n");
        return 1;
    }
    wl_display_init_shm(GDisplay);
    // wl_display_init_shm offers only ARGB8888 and XRGB8888; without this a client could not make
    // the buffer that frame=xbgr describes.
    wl_display_add_shm_format(GDisplay, WL_SHM_FORMAT_XBGR8888);
    AddPlainGlobal(cCompositorGlobal, 4);
    AddPlainGlobal(cSubcompositorGlobal, 1);
    wl_global_create(GDisplay, &wl_output_interface, 2, nullptr, BindOutput);
    AddPlainGlobal(cLayerShellGlobal, 4);
    // Version 3 adds buffer_done after the buffer descriptions. At 2 the single buffer event is
    // enough for the client to go on, and CaptureOutput sends no more than that.
    AddPlainGlobal(cScreencopyGlobal, 2);
    // Printed once the socket listens and the globals exist, so a client started on this line
    // finds everything.
    Say(std::string("socket ") + socket);
    // Nothing here ends the loop, so the process serves until it is killed.
    wl_display_run(GDisplay);
    wl_display_destroy(GDisplay);
    return 0;
}
