#pragma once
// Scaling of RGBA images to the power-of-two sizes textures need, with GLU's own box filter.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vorlgl {

/// Scales AIn (AInWidth x AInHeight pixels of red, green, blue, alpha bytes, rows without padding) into
/// AOut (AOutWidth x AOutHeight pixels, same layout) exactly as gluScaleImage(GL_RGBA, ..., GL_UNSIGNED_BYTE,
/// ..., GL_UNSIGNED_BYTE, ...) does with the default pixel-store modes: each output pixel is the
/// area-weighted mean of the input pixels its box covers, taken over 16-bit intermediates in single
/// precision, with GLU's rounding and its wrap-around at the edges, so the bytes are GLU's own. GLU treats an
/// exact halving of both sides differently: for that case nothing is written and the result is false. Sizes
/// must be positive.
bool ScaleImageRGBA(const uint8_t* AIn, int AInWidth, int AInHeight, uint8_t* AOut, int AOutWidth,
                    int AOutHeight);

/// Gives input row AIndex (0 is the first row) as AInWidth pixels of red, green, blue, alpha bytes: a pointer
/// to them where they are, or AScratch (room for one such row) filled with them. Called from several threads
/// at once for a large image, each with a scratch row of its own.
using TRgbaRowSource = std::function<const uint8_t*(int AIndex, uint8_t* AScratch)>;

class TScaleShare;

/// The same, for input rows that are made on demand (a picture read in another pixel layout need not
/// be converted whole first). Nothing is read for an exact halving. A large image is shared among
/// AThreads threads, or ScaleThreads() with 0; with AShare, a thread that waits for the result may take
/// part too (TScaleShare::Help).
bool ScaleImageRGBA(const TRgbaRowSource& ARows, int AInWidth, int AInHeight, uint8_t* AOut, int AOutWidth,
                    int AOutHeight, int AThreads = 0, TScaleShare* AShare = nullptr);

/// One scaling made for a thread that will wait for it: while ScaleImageRGBA runs with this share, one
/// caller of Help at a time makes rows beside the scaling's own threads. The bytes are the same.
class TScaleShare {
public:
    TScaleShare() = default;
    TScaleShare(const TScaleShare&) = delete;
    TScaleShare& operator=(const TScaleShare&) = delete;

    /// Waits until the scaling has begun or End was called, then makes rows on the calling thread until
    /// none is left to take; returns at once once the scaling is over or another thread helps.
    void Help();
    /// No scaling will begin with this share (its owner gave up, or it is done): Help no longer waits.
    void End();

private:
    friend class TScaleShareOpening;
    enum class TState { ssWaiting, ssOpen, ssOver };
    std::mutex FLock;
    std::condition_variable FChanged;
    TState FState = TState::ssWaiting; // under FLock
    bool FHelping = false;             // under FLock
    std::function<void()> FWork;       // under FLock: rows for a helper, while open
};

/// The vector instructions the scaling may use: the widest the processor has (512-bit where it offers
/// them), or the baseline every processor of the architecture has. Both give the same bytes; the choice
/// is there so tests can compare them.
enum class TScaleInstructions { siWidest, siBaseline };
void SetScaleInstructions(TScaleInstructions AInstructions);

/// How many threads share the rows of a large image (256 K output pixels or more): AThreads, or with 0 (the
/// default) as many as the processors the process may run on. Rows are independent, so the bytes are the
/// same whatever the number; the setting is there so tests can compare them. Smaller images take one.
void SetScaleThreads(int AThreads);
/// The number of threads a large image is shared among now.
int ScaleThreads();

} // namespace vorlgl
