#pragma once
// The scene description built into the program.

#include <string_view>

namespace vorlgl {

/// The text of the main window's scene description.
std::string_view SceneDescription();

} // namespace vorlgl
