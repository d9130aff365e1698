#pragma once
// A service of the platform may use its system's headers; planted: it reaching into a backend.
#include "platform/x11/connection.h"
#include <dbus/dbus.h>
