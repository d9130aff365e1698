#pragma once
// The saver's scene for benchmarks: the program's own scene description, read into stand-ins for the
// window, the image control, the timer and the viewer (which need a display), with a real scene buffer
// rendering into a context that has no native side, through the null OpenGL table.

#include "base/component.h"
#include "support/null_gl.h"
#include "timing/cadencer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vorlgl {

class TBitmap;
class TGLBaseSceneObject;
class TGLBFireFX;
class TGLFireFXManager;
class TGLSceneBuffer;
class TGLThorFXManager;

/// A 32-bit bitmap of the display's format (blue, green, red, unused), top row first as a capture
/// fills it, holding a deterministic picture.
std::unique_ptr<TBitmap> MakeCaptureBitmap(int AWidth, int AHeight);

/// The loaded scene. The cadencers run on a clock of the fixture's own, stepped by Step(); they are
/// switched to manual mode, so a cadencer cycle is what the tick message would run: Advance of the
/// second cadencer, then of the first.
class TBenchScene {
public:
    /// Loads the description and sets the viewport to AWidth x AHeight; the sprite shows a capture of
    /// that size, as after the first activation of the window.
    TBenchScene(int AWidth, int AHeight);
    ~TBenchScene();
    TBenchScene(const TBenchScene&) = delete;
    TBenchScene& operator=(const TBenchScene&) = delete;

    /// The component of the description named AName (EReadError when missing).
    TComponent* Find(const char* AName) const;

    TGLSceneBuffer& Buffer() const { return *FBuffer; }
    TGLFireFXManager& Fire() const { return *FFire; }
    TGLThorFXManager& Thor() const { return *FThor; }
    TGLCadencer& Cadencer1() const { return *FCadencer1; }
    TGLCadencer& Cadencer2() const { return *FCadencer2; }
    /// The fire effects of the sphere and the sprite, in drawing order.
    const std::vector<TGLBFireFX*>& FireEffects() const { return FFireEffects; }
    /// The node the animation handler turns.
    TGLBaseSceneObject& DummyCube2() const { return *FDummyCube2; }

    /// Moves the cadencers' clock on by ASeconds of real time.
    void Step(double ASeconds);
    /// Redraw requests the scene has made of its buffer so far.
    int64_t RedrawRequests() const { return FRedrawRequests; }

private:
    TNullGL FGL;
    TCadencerClock FClock;
    const TCadencerClock* FPreviousClock = nullptr;
    std::unique_ptr<TComponent> FForm;
    TGLSceneBuffer* FBuffer = nullptr;
    TGLFireFXManager* FFire = nullptr;
    TGLThorFXManager* FThor = nullptr;
    TGLCadencer* FCadencer1 = nullptr;
    TGLCadencer* FCadencer2 = nullptr;
    TGLBaseSceneObject* FDummyCube2 = nullptr;
    std::vector<TGLBFireFX*> FFireEffects;
    int64_t FNow = 0;
    int64_t FRedrawRequests = 0;
};

} // namespace vorlgl
