#pragma once
// Stand-in for the scene buffer: render sits above the scene and may use it.
#include "base/vector_geometry.h"
#include "scene/scene.h"
