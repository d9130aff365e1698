#pragma once
// A backend may use its window system's headers.
#include "gl/context.h"
#include "platform/dbus/dbus_connection.h"
#include <EGL/egl.h>
#include <wayland-client.h>
