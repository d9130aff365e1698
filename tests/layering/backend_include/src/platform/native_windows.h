#pragma once
// Stand-in for the window-system interface the backends implement.
#include "platform/controls.h"
