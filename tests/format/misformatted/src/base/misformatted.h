#pragma once

namespace vorlgl {

/// Formatted as clang-format writes it: the check must not name this file.
int Misformatted(int a);

} // namespace vorlgl
