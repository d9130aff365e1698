// Engine costs of the saver's scene, through the null OpenGL table: what the engine itself spends on a
// frame, a fire tick, a lightning rebuild and a cadencer cycle, without any driver work.

#include "effects/fire_fx.h"
#include "effects/thor_fx.h"
#include "gl/render_context_info.h"
#include "render/scene_buffer.h"
#include "scene/scene_object.h"
#include "support/bench_scene.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vorlgl;

// The screen the figures are given for; only the sprite's capture size depends on it.
constexpr int cWidth = 1920;
constexpr int cHeight = 1080;
// One fire tick in cadencer seconds: a frame of about 20 ms times the second cadencer's multiplier 10.
constexpr double cFireStep = 0.2;

// A scene after its first frame (lists compiled, textures converted and uploaded) with a full fire.
struct TWarmScene {
    TBenchScene Scene{cWidth, cHeight};
    TWarmScene() {
        Scene.Fire().Tick({cFireStep, cFireStep});
        Scene.Buffer().RenderFrame();
    }
};

// One frame as the saver draws it after the animation handler turned the star: traversal, matrices,
// materials through the caches, lists replayed, the sprite, and both fire draws with their sort.
void BM_Frame(benchmark::State& state) {
    TWarmScene warm;
    TBenchScene& scene = warm.Scene;
    const uint64_t callsBefore = TNullGL::Calls();
    for (auto _ : state) {
        TGLBaseSceneObject& star = scene.DummyCube2();
        star.SetPitchAngle(star.PitchAngle() + 3);
        star.SetRollAngle(star.RollAngle() + 2);
        scene.Buffer().RenderFrame();
    }
    state.counters["particles"] = scene.Fire().ParticleCount();
    state.counters["gl calls"] = benchmark::Counter(static_cast<double>(TNullGL::Calls() - callsBefore),
                                                    benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

// The two fire draws of a frame (sphere, then sprite): sort of the 400 particles and their hexagons.
void BM_FireDraws(benchmark::State& state) {
    TWarmScene warm;
    TBenchScene& scene = warm.Scene;
    TRenderContextInfo rci{};
    rci.EyeDirection = Float4Normalize(scene.Buffer().CameraViewDirection());
    rci.ModelViewMatrixRef = scene.Buffer().ModelViewMatrixCopy();
    const uint64_t callsBefore = TNullGL::Calls();
    for (auto _ : state)
        for (TGLBFireFX* fire : scene.FireEffects())
            fire->DrawEffect(&scene.Buffer(), rci);
    state.counters["particles"] = scene.Fire().ParticleCount();
    state.counters["gl calls"] = benchmark::Counter(static_cast<double>(TNullGL::Calls() - callsBefore),
                                                    benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FireDraws)->Unit(benchmark::kMicrosecond);

// One tick of the fire manager: 400 particles aged and moved, the dead ones replaced, carriers told.
void BM_FireTick(benchmark::State& state) {
    TWarmScene warm;
    TGLFireFXManager& fire = warm.Scene.Fire();
    double time = cFireStep;
    for (auto _ : state) {
        time += cFireStep;
        fire.Tick({cFireStep, time});
    }
    state.counters["particles"] = fire.ParticleCount();
}
BENCHMARK(BM_FireTick)->Unit(benchmark::kMicrosecond);

// One rebuild of the 64-point bolt of the lightning manager.
void BM_LightningRebuild(benchmark::State& state) {
    TWarmScene warm;
    TGLThorFXManager& thor = warm.Scene.Thor();
    for (auto _ : state)
        thor.RebuildBolt();
    state.counters["points"] = thor.PointCount();
}
BENCHMARK(BM_LightningRebuild)->Unit(benchmark::kMicrosecond);

// One cadencer cycle as the tick message runs it, 20 ms of real time on: the second cadencer's step
// (pending messages, scene tick at 10x, fire tick), then the first's (scene tick at 2x, lightning
// rebuild, animation handler). No frame is drawn here: the viewer would draw on its paint message.
void BM_CadencerCycle(benchmark::State& state) {
    TWarmScene warm;
    TBenchScene& scene = warm.Scene;
    const int64_t requestsBefore = scene.RedrawRequests();
    for (auto _ : state) {
        scene.Step(0.02);
        scene.Cadencer2().Advance();
        scene.Cadencer1().Advance();
    }
    state.counters["particles"] = scene.Fire().ParticleCount();
    state.counters["redraw requests"] = benchmark::Counter(
        static_cast<double>(scene.RedrawRequests() - requestsBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CadencerCycle)->Unit(benchmark::kMicrosecond);

// Start-up: the program's scene description read into its components (every value, the six JPEG
// headers and the references), then their load completion; the viewer's context is a null one.
void BM_LoadSceneDescription(benchmark::State& state) {
    for (auto _ : state) {
        TBenchScene scene(64, 48);
        benchmark::DoNotOptimize(&scene);
    }
}
BENCHMARK(BM_LoadSceneDescription)->Unit(benchmark::kMillisecond);

} // namespace
