#pragma once
// The platform layer may use the window system's headers.
#include "gl/context.h"
#include <EGL/egl.h>
#include <wayland-client.h>
