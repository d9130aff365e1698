#pragma once
// Planted: one backend reaching into the other.
#include "gl/context.h"
#include "platform/wayland/egl_context.h"
#include "platform/x11/connection.h"
#include <GL/glx.h>
