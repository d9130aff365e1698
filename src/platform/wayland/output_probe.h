#pragma once
// Which output a full-screen window will go to, asked before the window exists: the compositor
// picks it (the output the user is at; sway: the focused one), and the desktop picture has to be
// taken there before the saver covers it. Everything it makes lives only during the call.

#include <wayland-client.h>

namespace vorlgl {

class TWaylandConnection;

/// The output the compositor puts a layer surface that names none on; null when the compositor has
/// no layer shell or does not say.
wl_output* ProbeSaverOutput(const TWaylandConnection& AConnection);

} // namespace vorlgl
