#include "texture/image_scale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace vorlgl {
namespace {

using Bytes = std::vector<uint8_t>;

// Grey pixels of the given levels (alpha 255).
Bytes Grey(std::initializer_list<int> ALevels) {
    Bytes out;
    for (int level : ALevels)
        out.insert(out.end(), {uint8_t(level), uint8_t(level), uint8_t(level), 255});
    return out;
}

TEST(ImageScale, EnlargingAveragesTheCoveredPixelsAndWrapsAroundTheEdges) {
    // Two pixels to four: each output box is one input pixel wide; the first starts a quarter pixel
    // before the picture and takes that quarter from the last pixel, as GLU does.
    const Bytes in = Grey({0, 255});
    Bytes out(16);
    ASSERT_TRUE(ScaleImageRGBA(in.data(), 2, 1, out.data(), 4, 1));
    EXPECT_EQ(out, Grey({64, 64, 191, 191}));
}

TEST(ImageScale, PlainPicturesStayPlainWhateverTheSizes) {
    const struct {
        int InWidth, InHeight, OutWidth, OutHeight;
    } cases[] = {{4, 3, 4, 4}, {1, 3, 1, 4}, {400, 540, 512, 1024}, {300, 100, 64, 128}};
    for (const auto& c : cases)
        for (const uint8_t level : {uint8_t(0), uint8_t(77), uint8_t(255)}) {
            const Bytes in(static_cast<size_t>(c.InWidth) * c.InHeight * 4, level);
            Bytes out(static_cast<size_t>(c.OutWidth) * c.OutHeight * 4, 0xA5);
            ASSERT_TRUE(
                ScaleImageRGBA(in.data(), c.InWidth, c.InHeight, out.data(), c.OutWidth, c.OutHeight));
            EXPECT_EQ(out, Bytes(out.size(), level))
                << c.InWidth << "x" << c.InHeight << " level " << int(level);
        }
}

TEST(ImageScale, ExactHalvingIsLeftToGlu) {
    const Bytes in(4 * 4 * 4, 9);
    Bytes out(2 * 2 * 4, 0xA5);
    EXPECT_FALSE(ScaleImageRGBA(in.data(), 4, 4, out.data(), 2, 2));
    EXPECT_EQ(out, Bytes(out.size(), 0xA5)) << "nothing written";
}

// A large picture is shared among threads by bands of rows: whatever their number, and whether the rows
// are read in place or made on demand into each thread's scratch row, every byte is the one a single
// thread makes (a band left out or done twice over the wrong rows shows as a difference).
TEST(ImageScale, TheBytesDoNotDependOnTheNumberOfThreads) {
    const struct {
        int InWidth, InHeight, OutWidth, OutHeight;
    } cases[] = {
        {1920, 1080, 2048, 2048},                        // a desktop capture
        {1366, 768, 2048, 1024},  {700, 500, 1024, 512}, // just large enough to be shared
        {3000, 50, 2048, 64},                            // few rows: two bands at most
        {4100, 4500, 4096, 4096}, // shrunk to a maximum texture size, boxes of several rows
    };
    std::mt19937 random(11);
    for (const auto& c : cases) {
        Bytes in(static_cast<size_t>(c.InWidth) * c.InHeight * 4);
        for (uint8_t& byte : in)
            byte = static_cast<uint8_t>(random());
        const size_t outSize = static_cast<size_t>(c.OutWidth) * c.OutHeight * 4;
        SetScaleThreads(1);
        Bytes single(outSize, 0xA5);
        ASSERT_TRUE(ScaleImageRGBA(in.data(), c.InWidth, c.InHeight, single.data(), c.OutWidth, c.OutHeight));
        const size_t rowBytes = static_cast<size_t>(c.InWidth) * 4;
        const TRgbaRowSource madeOnDemand = [&in, rowBytes](int AIndex, uint8_t* AScratch) {
            std::memcpy(AScratch, in.data() + static_cast<size_t>(AIndex) * rowBytes, rowBytes);
            return static_cast<const uint8_t*>(AScratch);
        };
        for (const int threads : {2, 3, 5, 16}) {
            SetScaleThreads(threads);
            Bytes inPlace(outSize, 0xA5), onDemand(outSize, 0x5A);
            ASSERT_TRUE(
                ScaleImageRGBA(in.data(), c.InWidth, c.InHeight, inPlace.data(), c.OutWidth, c.OutHeight));
            ASSERT_TRUE(ScaleImageRGBA(madeOnDemand, c.InWidth, c.InHeight, onDemand.data(), c.OutWidth,
                                       c.OutHeight));
            EXPECT_TRUE(inPlace == single) << c.InWidth << "x" << c.InHeight << ", " << threads << " threads";
            EXPECT_TRUE(onDemand == single)
                << c.InWidth << "x" << c.InHeight << ", " << threads << " threads, rows made on demand";
        }
    }
    SetScaleThreads(0);
    EXPECT_GE(ScaleThreads(), 1);
}

// A thread that waits for a scaling takes part in it through the share: its rows are the same bytes, it
// really made some, and it is let go when no scaling comes or the scaling is over.
TEST(ImageScale, AWaitingThreadTakesPartThroughTheShareAndTheBytesStayTheSame) {
    const int inWidth = 1920, inHeight = 1080, outWidth = 2048, outHeight = 2048;
    Bytes in(static_cast<size_t>(inWidth) * inHeight * 4);
    std::mt19937 random(5);
    for (uint8_t& byte : in)
        byte = static_cast<uint8_t>(random());
    const size_t outSize = static_cast<size_t>(outWidth) * outHeight * 4;
    SetScaleThreads(1);
    Bytes single(outSize, 0xA5);
    ASSERT_TRUE(ScaleImageRGBA(in.data(), inWidth, inHeight, single.data(), outWidth, outHeight));
    SetScaleThreads(0);

    // The scaling's own thread holds on at its first row until the helper has made one, so the helper
    // surely finds rows left.
    const size_t rowBytes = static_cast<size_t>(inWidth) * 4;
    std::mutex lock;
    std::condition_variable helped;
    std::set<std::thread::id> rowsMadeBy;
    std::thread::id helper;
    bool waited = false; // the scaling's own thread waits once, at its first row
    const TRgbaRowSource rows = [&](int AIndex, uint8_t* AScratch) {
        std::memcpy(AScratch, in.data() + static_cast<size_t>(AIndex) * rowBytes, rowBytes);
        std::unique_lock<std::mutex> guard(lock);
        rowsMadeBy.insert(std::this_thread::get_id());
        if (std::this_thread::get_id() == helper)
            helped.notify_all();
        else if (!waited) {
            helped.wait_for(guard, std::chrono::seconds(10), [&] { return rowsMadeBy.count(helper) > 0; });
            waited = true;
        }
        return static_cast<const uint8_t*>(AScratch);
    };
    TScaleShare share;
    Bytes shared(outSize, 0x5A);
    {
        const std::lock_guard<std::mutex> guard(lock);
        helper = std::this_thread::get_id();
    }
    std::thread scaling([&] {
        ScaleImageRGBA(rows, inWidth, inHeight, shared.data(), outWidth, outHeight, 1, &share);
        share.End();
    });
    share.Help();
    scaling.join();
    EXPECT_TRUE(shared == single) << "a helper's rows differ";
    EXPECT_EQ(rowsMadeBy.count(helper), 1u) << "the waiting thread made no row";
    EXPECT_EQ(rowsMadeBy.size(), 2u);

    // Over: Help returns at once. Ended before any scaling began: the same.
    share.Help();
    TScaleShare given;
    given.End();
    given.Help();
}

} // namespace
} // namespace vorlgl
