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
    /// Starts the thread on ACapture, which shares its pixels with the caller's: they must not change
    /// until the thread is joined.
    explicit TStartupHandOff(const TBitmap& ACapture);
    /// Joins the thread if Finish did not.
    ~TStartupHandOff();
    TStartupHandOff(const TStartupHandOff&) = delete;
    TStartupHandOff& operator=(const TStartupHandOff&) = delete;

    /// Waits for the hand-off (the scaling may go on). True the first time when the picture was handed
    /// over: ALoaded then holds it as loaded from the file. False when a step of the hand-off failed;
    /// the failure is not reported here (the caller hands over again on its own thread, as without this,
    /// and that reports it).
    bool Finish(TPicture& ALoaded);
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
    bool FFinished = false;
    bool FFailed = false; // the hand-off raised: the caller repeats it, which reports what it raises
    std::thread FThread;
};

} // namespace vorlgl
