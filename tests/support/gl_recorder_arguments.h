#pragma once
// What a recorded pointer argument holds: how many values, by the function's rule, read from the
// caller's memory while the call lasts.

#include "gl_recorder.h"

#include <vector>

namespace vorlgl::recording {

/// Fills Values of each pointer argument of a call of AEntry whose count is known (matrix loads, *v
/// setters by pname, vertex data, deleted names), reading through its Pointer.
void ReadPointerValues(int AEntry, std::vector<TGLArg>& AArgs);

} // namespace vorlgl::recording
