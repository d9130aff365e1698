#pragma once
// The frame-rate and load figures the saver shows over its picture.

#include <string>

namespace vorlgl {

/// "FPS: " and AFrameRate with one decimal ("FPS: 59.9"); negative or non-finite rates show as 0.0.
std::string FrameRateText(float AFrameRate);

/// "Load: " and AShare (0 to 1) as a percentage with one decimal ("Load: 34.5%"); shares beyond the
/// range are clamped, and a non-finite one shows as 0.0%.
std::string LoadText(double AShare);

/// LoadText followed by the states that slow the drawing down, each after a blank: " battery" while
/// the machine runs on battery, " paused" when the drawing paused during the period measured.
std::string LoadLineText(double AShare, bool AOnBattery, bool APaused);

} // namespace vorlgl
