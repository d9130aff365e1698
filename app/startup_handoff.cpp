#include "startup_handoff.h"

#include "capture_handoff.h"
#include "texture/bitmap.h"
#include "texture/bitmap32.h"

#include <new>

namespace vorlgl {

TStartupHandOff::TStartupHandOff(const TBitmap& ACapture) {
    FCapture.SetGraphic(&ACapture); // a copy sharing the pixels
    FThread = std::thread([this] { Run(); });
}

TStartupHandOff::~TStartupHandOff() {
    if (FThread.joinable())
        FThread.join();
}

void TStartupHandOff::Run() {
    try {
        HandOverThroughTemporaryBitmap(FCapture,
                                       [this](const std::string& AFile) { FLoaded.LoadFromFile(AFile); });
    } catch (...) {
        FFailed = true;
        return;
    }
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(FLoaded.Graphic())) {
        try {
            PrescaleForUpload(*bitmap);
        } catch (const std::bad_alloc&) {
            // Not made ahead, then: the upload scales the picture itself, and reports what it meets.
        }
    }
}

bool TStartupHandOff::Finish(TPicture& ALoaded) {
    if (FThread.joinable())
        FThread.join();
    if (FFailed || !FLoaded.Graphic())
        return false;
    ALoaded.Assign(&FLoaded);
    return true;
}

} // namespace vorlgl
