#pragma once
// The frame-rate figure the saver shows over its picture.

#include <string>

namespace vorlgl {

/// "FPS: " and AFrameRate with one decimal ("FPS: 59.9"); negative or non-finite rates show as 0.0.
std::string FrameRateText(float AFrameRate);

} // namespace vorlgl
