#pragma once
// A planted back-include: the scene reaching up into the render layer.
#include "base/vector_geometry.h"
#include "render/scene_buffer.h"
