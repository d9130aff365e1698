#pragma once
// Which output a full-screen window will go to, asked before the window exists: the compositor
// picks it (the output the user is at; sway: the focused one), and the desktop picture has to be
// taken there before the saver covers it. Everything it makes lives only during the call.

#include <wayland-client.h>

namespace vorlgl {

class TWaylandConnection;

/// How long the compositor has to show the probe and say where: a round trip or two.
constexpr int OutputProbeTimeoutMs = 2000;

/// The output the compositor puts a layer surface that names none on; null when the compositor has
/// no layer shell, does not say within ATimeoutMs, or the program is being stopped.
wl_output* ProbeSaverOutput(const TWaylandConnection& AConnection, int ATimeoutMs = OutputProbeTimeoutMs);

} // namespace vorlgl
