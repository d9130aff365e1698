#pragma once
// The client code wayland-scanner generates for the protocols beyond the core one (xdg shell,
// xdg-output, wlroots layer shell and screencopy), included in one place because one of them needs a keyword
// renamed around it.

#include <wayland-client.h>

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
// The layer-shell description names a parameter "namespace", a keyword of C++; everything else it
// includes is in already.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
