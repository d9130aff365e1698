/*
 * Turns the saver's measured rate and load into short display text, replacing unusable input with
 * a printable number before it is formatted.
 */
#include "render/frame_rate_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vorlgl {

std::string FrameRateText(float AFrameRate) {
    const double rate = std::isfinite(AFrameRate) && AFrameRate > 0 ? AFrameRate : 0.0;
    char text[48];
    std::snprintf(text, sizeof text, "FPS: %.1f", rate);
    return text;
}

std::string LoadText(double AShare) {
    // std::clamp would let NaN through, so finiteness is tested first: 0.345 gives 34.5%, 1.7
    // gives 100.0%, NaN 0.0%.
    const double share = std::isfinite(AShare) ? std::clamp(AShare, 0.0, 1.0) : 0.0;
    char text[48];
    std::snprintf(text, sizeof text, "Load: %.1f%%", share * 100);
    return text;
}

} // namespace vorlgl

namespace vorlgl {

std::string LoadLineText(double AShare, bool AOnBattery, bool APaused) {
    std::string line = LoadText(AShare);
    if (AOnBattery)
        line += " battery";
    if (APaused)
        line += " paused";
    return line;
}

} // namespace vorlgl
