#pragma once
// A planted window-system include below the platform: the renderer reaching for GLX.
#include "gl/context.h"
#include <GL/glx.h>
