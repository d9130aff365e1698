#pragma once
// The rows of a desktop picture that the compositor handed over (screencopy's buffer, KWin's pipe)
// turned into the bitmap the saver burns: one loop for every capture path.

#include <cstddef>
#include <cstdint>

namespace vorlgl {

class TBitmap;

/// Makes ABitmap AWidth x AHeight 32-bit pixels from AData's rows of 4-byte pixels, AStride bytes
/// apart: blue, green, red and an unused byte (red first when ARedFirst), the last row first when
/// ABottomUp. The caller has checked that AData holds AHeight rows of AStride >= 4 x AWidth bytes.
void CopyCapturedRows(const uint8_t* AData, size_t AStride, int AWidth, int AHeight, bool ARedFirst,
                      bool ABottomUp, TBitmap& ABitmap);

} // namespace vorlgl
