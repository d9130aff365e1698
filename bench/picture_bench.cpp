// Picture costs: the ring and bars' JPEG decoded and converted to RGBA, a full-screen capture of the
// display's 32-bit format converted to RGBA, and the capture's hand-off through scr.bmp, as each
// happens once before its first upload.

#include "scene/scene_object.h"
#include "support/bench_scene.h"
#include "texture/bitmap.h"
#include "texture/bitmap32.h"
#include "texture/image_scale.h"
#include "texture/jpeg_image.h"
#include "texture/material.h"
#include "texture/texture.h"
#include "texture/texture_image.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace vorlgl;

// The JPEG stream stored for Annulus1 (and the five bars) in the scene description.
std::vector<uint8_t> DescriptionJpeg() {
    TBenchScene scene(640, 480);
    auto* ring = dynamic_cast<TGLCustomSceneObject*>(scene.Find("Annulus1"));
    auto* image = ring ? dynamic_cast<TGLPictureImage*>(ring->Material()->Texture()->Image()) : nullptr;
    auto* jpeg = image ? dynamic_cast<TJPEGImage*>(image->Picture()->Graphic()) : nullptr;
    return jpeg ? jpeg->SaveToMemory() : std::vector<uint8_t>();
}

// Header, full decode and conversion to RGBA of the 400 x 540 picture.
void BM_JpegDecodeToRGBA(benchmark::State& state) {
    const std::vector<uint8_t> stream = DescriptionJpeg();
    int width = 0, height = 0;
    for (auto _ : state) {
        TJPEGImage jpeg;
        jpeg.LoadFromMemory(stream.data(), stream.size());
        TGLBitmap32 rgba;
        rgba.Assign(&jpeg);
        width = rgba.Width();
        height = rgba.Height();
        benchmark::DoNotOptimize(rgba.Data());
    }
    if (width != 400 || height != 540)
        state.SkipWithError("the description's picture is not the 400 x 540 JPEG");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 4);
}
BENCHMARK(BM_JpegDecodeToRGBA)->Unit(benchmark::kMillisecond);

// A 1920 x 1080 capture (32 bits per pixel, top row first) converted to RGBA.
void BM_CaptureToRGBA(benchmark::State& state) {
    const auto capture = MakeCaptureBitmap(1920, 1080);
    for (auto _ : state) {
        TGLBitmap32 rgba;
        rgba.Assign(capture.get());
        benchmark::DoNotOptimize(rgba.Data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1920 * 1080 * 4);
}
BENCHMARK(BM_CaptureToRGBA)->Unit(benchmark::kMillisecond);

// The desktop hand-off of a 3840 x 2160 capture up to the pixels the texture is made from: scr.bmp
// written, loaded into the sprite's image (read into memory, or mapped as the saver does), converted
// to RGBA. The file is deleted once loaded, as in the saver.
void BM_CaptureHandOff(benchmark::State& state) {
    const bool mapped = state.range(0) != 0;
    TPicture capture;
    capture.TakeGraphic(MakeCaptureBitmap(3840, 2160));
    char folder[] = "/tmp/vorlgl-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string file = std::string(folder) + "/scr.bmp";
    for (auto _ : state) {
        TGLTexture texture(nullptr);
        auto* image = dynamic_cast<TGLPersistentImage*>(texture.Image());
        capture.SaveToFile(file);
        {
            std::unique_ptr<TMapPictureFiles> allowed;
            if (mapped)
                allowed = std::make_unique<TMapPictureFiles>();
            image->LoadImageFile(file);
        }
        std::remove(file.c_str());
        benchmark::DoNotOptimize(image->BuildBitmap32(GL_TEXTURE_2D)->Data());
    }
    rmdir(folder);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 3840 * 2160 * 4);
}
BENCHMARK(BM_CaptureHandOff)->ArgName("mapped")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The scaling to the texture's power-of-two size before the upload: the bars' picture to 512 x 1024,
// 1920 x 1080 and 3840 x 2160 captures to 2048 x 2048 and 4096 x 4096; the last argument is the number of
// threads that share a large picture (0: one per available processor). Wall-clock time, since the
// threads' processor time adds up.
void BM_ScaleForTexture(benchmark::State& state) {
    const int inWidth = static_cast<int>(state.range(0)), inHeight = static_cast<int>(state.range(1));
    const int outWidth = static_cast<int>(state.range(2)), outHeight = static_cast<int>(state.range(3));
    SetScaleThreads(static_cast<int>(state.range(4)));
    std::vector<uint8_t> in(static_cast<size_t>(inWidth) * inHeight * 4);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    std::vector<uint8_t> out(static_cast<size_t>(outWidth) * outHeight * 4);
    for (auto _ : state) {
        if (!ScaleImageRGBA(in.data(), inWidth, inHeight, out.data(), outWidth, outHeight))
            state.SkipWithError("not scaled");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
    SetScaleThreads(0);
}
BENCHMARK(BM_ScaleForTexture)
    ->ArgNames({"w", "h", "tw", "th", "threads"})
    ->Args({400, 540, 512, 1024, 0})
    ->Args({1920, 1080, 2048, 2048, 1})
    ->Args({1920, 1080, 2048, 2048, 2})
    ->Args({1920, 1080, 2048, 2048, 0})
    ->Args({3840, 2160, 4096, 4096, 1})
    ->Args({3840, 2160, 4096, 4096, 2})
    ->Args({3840, 2160, 4096, 4096, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
