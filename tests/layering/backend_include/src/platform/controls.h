#pragma once
// Stand-in for the generic controls.
#include "gl/context.h"
