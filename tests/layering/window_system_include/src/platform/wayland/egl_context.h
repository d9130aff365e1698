#pragma once
// A backend of the platform may use the window system's headers.
#include "gl/context.h"
#include <EGL/egl.h>
#include <wayland-client.h>
