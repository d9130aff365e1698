#include "startup_handoff.h"

#include "capture_handoff.h"
#include "texture/bitmap.h"
#include "texture/bitmap32.h"

#include <new>
#include <system_error>
#include <utility>

namespace vorlgl {

TStartupHandOff::TStartupHandOff(std::unique_ptr<TBitmap> ACapture) {
    FCapture.TakeGraphic(std::move(ACapture));
    try {
        FThread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        Run(); // no thread to be had: the same work on this one
    }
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
    // Read back pixel for pixel: the capture in the process's own memory can go before the scaling
    // reads the file's pages, so that the two are never both held.
    FCapture.SetGraphic(nullptr);
    const auto* bitmap = dynamic_cast<const TBitmap*>(FLoaded.Graphic());
    if (!bitmap) {
        HandedOver();
        return;
    }
    // Registered before the picture is handed over, so that its upload, which comes after, waits for
    // this scaling instead of making its own. Without memory for it the upload scales the picture
    // itself, and reports what it meets.
    std::unique_ptr<TUploadPrescale> prescale;
    try {
        prescale = std::make_unique<TUploadPrescale>(*bitmap);
    } catch (const std::bad_alloc&) {
        // not made ahead: see above
    }
    HandedOver();
    if (prescale) {
        try {
            prescale->Run();
        } catch (const std::bad_alloc&) {
            // not made ahead: see above
        }
    }
}

bool TStartupHandOff::TakePicture(TPicture& APicture) {
    std::unique_lock<std::mutex> lock(FLock);
    FHandedOverSignal.wait(lock, [this] { return FHandedOver; });
    if (FTaken)
        return false;
    FTaken = true;
    // Neither is used by the thread any more.
    TPicture& taken = FFailed ? FCapture : FLoaded;
    APicture.Assign(&taken);
    taken.SetGraphic(nullptr);
    return !FFailed && APicture.Graphic();
}

} // namespace vorlgl
