#pragma once
// The platform layer may use the window system's headers.
#include <EGL/egl.h>
#include <wayland-client.h>
#include "gl/context.h"
