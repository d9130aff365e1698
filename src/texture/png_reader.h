#pragma once
// Reads a PNG picture (what desktop screenshot services hand over) into a bitmap laid out as the
// desktop captures are: 32 bits per pixel, blue, green, red and an unused zero byte.

#include "texture/bitmap.h"

#include <cstddef>
#include <cstdint>

namespace vorlgl {

/// Whether AData starts with the PNG signature.
bool IsPngData(const uint8_t* AData, size_t ASize);

/// Decodes the PNG file in AData (any colour type and depth libpng reads, interlaced or not) into
/// ABitmap, resized to the picture and made pf32bit; transparency is dropped, not blended. Malformed
/// or truncated data raises EInvalidGraphic "PNG: " followed by what is wrong; ABitmap is then left
/// in an unspecified but valid state.
void DecodePng(const uint8_t* AData, size_t ASize, TBitmap& ABitmap);

} // namespace vorlgl
