#pragma once
// The first hand-off of the desktop picture, run ahead on a thread of its own while the rest of start-up
// (the driver's loading, the rendering context) goes on.

#include "texture/picture.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vorlgl {

class TBitmap;

/// Runs on its own thread what the first activation hands over: the picture written as "scr.bmp",
/// loaded back and deleted (HandOverThroughTemporaryBitmap), then the loaded picture scaled for its
/// texture (TUploadPrescale, which the upload waits for if it comes first). The thread is started by
/// the constructor and joined by Join or the destructor; it makes no X or OpenGL call.
class TStartupHandOff {
public:
    /// Starts the thread on ACapture, which it frees once the picture is loaded back: from then on the
    /// process holds the screen-sized picture once, in the deleted file's pages.
    explicit TStartupHandOff(std::unique_ptr<TBitmap> ACapture);
    /// Joins the thread if Join did not.
    ~TStartupHandOff();
    TStartupHandOff(const TStartupHandOff&) = delete;
    TStartupHandOff& operator=(const TStartupHandOff&) = delete;

    /// Waits for the hand-off (the scaling may go on), then gives APicture the picture (once). True
    /// when it was handed over: APicture then holds it as loaded back from the file. False when a step
    /// of the hand-off failed: APicture then holds the capture itself, and the failure is not reported
    /// here (the caller hands over again on its own thread, as without this, and that reports it).
    bool TakePicture(TPicture& APicture);
    /// Waits for the end of the thread (the scaling included).
    void Join();

private:
    void Run();
    void HandedOver();

    TPicture FCapture;
    TPicture FLoaded;
    std::mutex FLock;
    std::condition_variable FHandedOverSignal;
    bool FHandedOver = false; // under FLock
    bool FTaken = false;
    bool FFailed = false; // the hand-off raised: the caller repeats it, which reports what it raises
    std::thread FThread;
};

} // namespace vorlgl
