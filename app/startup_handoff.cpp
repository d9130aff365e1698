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
    Join();
}

void TStartupHandOff::Join() {
    if (FThread.joinable())
        FThread.join();
}

void TStartupHandOff::HandedOver() {
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FHandedOver = true;
    }
    FHandedOverSignal.notify_all();
}

void TStartupHandOff::Run() {
    try {
        HandOverThroughTemporaryBitmap(FCapture,
                                       [this](const std::string& AFile) { FLoaded.LoadFromFile(AFile); });
    } catch (...) {
        FFailed = true;
        HandedOver();
        return;
    }
    const auto* bitmap = dynamic_cast<const TBitmap*>(FLoaded.Graphic());
    if (!bitmap) {
        HandedOver();
        return;
    }
    // Registered before the picture is handed over, so that its upload, which comes after, waits for
    // this scaling instead of making its own.
    TUploadPrescale prescale(*bitmap);
    HandedOver();
    try {
        prescale.Run();
    } catch (const std::bad_alloc&) {
        // Not made ahead, then: the upload scales the picture itself, and reports what it meets.
    }
}

bool TStartupHandOff::Finish(TPicture& ALoaded) {
    std::unique_lock<std::mutex> lock(FLock);
    FHandedOverSignal.wait(lock, [this] { return FHandedOver; });
    if (FFinished || FFailed || !FLoaded.Graphic())
        return false;
    FFinished = true;
    ALoaded.Assign(&FLoaded);
    return true;
}

} // namespace vorlgl
