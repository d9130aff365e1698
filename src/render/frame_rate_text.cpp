#include "render/frame_rate_text.h"

#include <cmath>
#include <cstdio>

namespace vorlgl {

std::string FrameRateText(float AFrameRate) {
    const double rate = std::isfinite(AFrameRate) && AFrameRate > 0 ? AFrameRate : 0.0;
    char text[48];
    std::snprintf(text, sizeof text, "FPS: %.1f", rate);
    return text;
}

} // namespace vorlgl
