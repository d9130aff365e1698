#pragma once
// The recorder's lines: a call and its arguments written as a readable line, and the filters that pick
// lines out of the log.

#include "gl_recorder.h"

#include <string>
#include <vector>

namespace vorlgl::recording {

/// "glLightfv(GL_LIGHT0, GL_POSITION, [0, 0, 1, 0])" for a call of AEntry (see gl_recorder.h).
std::string FormatLine(int AEntry, const std::vector<TGLArg>& AArgs);
/// Whether ACall matches AFilter: a function name, a prefix ending in '*', or a whole line.
bool Matches(const TGLCall& ACall, const std::string& AFilter);

} // namespace vorlgl::recording
