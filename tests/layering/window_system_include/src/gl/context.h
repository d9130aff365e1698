#pragma once
// A planted window-system include: the engine's context reaching for EGL itself.
#include <EGL/egl.h>
