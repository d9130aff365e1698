#include "texture/image_scale.h"

#include "base/large_block.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Where the processor has them, 512-bit vectors make four output pixels at a time.
#if defined(__x86_64__) && defined(__GNUC__)
#define VORLGL_SCALE_AVX512 1
#include <immintrin.h>
#else
#define VORLGL_SCALE_AVX512 0
#endif

namespace vorlgl {

namespace {

std::atomic<TScaleInstructions> GScaleInstructions{TScaleInstructions::siWidest};
std::atomic<int> GScaleThreads{0};

// From this many output pixels on, an image is worth sharing among threads (a 512 x 512 texture).
constexpr int64_t cSharedScalePixels = int64_t(1) << 18;
// Each thread takes at least this many output rows: starting a thread costs about what a few rows do.
constexpr int cRowsPerThread = 32;
// The threads take the output rows in runs of this many, each run as it comes: a thread slowed by other
// work takes fewer, and one that joins late (a helper) takes what is left.
constexpr int cRowsPerRun = 64;
// The least a block shared among threads asks for, so that it is a mapping of its own.
constexpr size_t cSharedBlockBytes = size_t(2) << 20;

// The processors this process may run on (all but those a `taskset` or a container leaves out).
int AvailableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// One input row or column an output pixel's box covers, and how much of it.
struct TSegment {
    int Index;
    float Percent;
};

// The segments of every output position along one axis, in the order GLU walks them; output position i
// owns Segments[First[i]] .. Segments[First[i + 1] - 1]. The arithmetic, its precisions and its order are
// GLU's: the floats must come out bit for bit the same.
struct TAxis {
    std::vector<TSegment> Segments;
    std::vector<size_t> First;

    TAxis(int AIn, int AOut) : First(static_cast<size_t>(AOut) + 1) {
        const float conv = static_cast<float>(AIn) / static_cast<float>(AOut);
        const float halfConv = conv / 2;
        for (int i = 0; i < AOut; ++i) {
            const auto centre = static_cast<float>(conv * (i + 0.5));
            float low, high;
            if (AIn > AOut) {
                high = centre + halfConv;
                low = centre - halfConv;
            } else {
                high = static_cast<float>(centre + 0.5);
                low = static_cast<float>(centre - 0.5);
            }
            First[static_cast<size_t>(i)] = Segments.size();
            float at = low;
            auto whole = static_cast<int>(std::floor(at));
            while (at < high) {
                // The box may start before the first pixel: GLU wraps around to the other edge.
                const int index = (whole + AIn) % AIn;
                const float percent =
                    high < static_cast<float>(whole + 1) ? high - at : static_cast<float>(whole + 1) - at;
                Segments.push_back({index, percent});
                ++whole;
                at = static_cast<float>(whole);
            }
        }
        First[static_cast<size_t>(AOut)] = Segments.size();
    }
};

// Every output position with the same number of segments: the shorter lists are filled up with
// segments of no weight. Adding such a segment changes nothing, bit for bit (the product with 0 is +0,
// and x + 0 is x), so the walk can have fixed bounds and no branches.
struct TPaddedAxis {
    int Count = 1;              // segments per output position
    std::vector<int> Index;     // input row or column of each segment
    std::vector<float> Percent; // and its weight; output position i owns [i * Count, (i + 1) * Count)

    TPaddedAxis(const TAxis& AAxis, int AOut) {
        for (int i = 0; i < AOut; ++i)
            Count = std::max(Count, static_cast<int>(AAxis.First[static_cast<size_t>(i) + 1] -
                                                     AAxis.First[static_cast<size_t>(i)]));
        Index.assign(static_cast<size_t>(AOut) * static_cast<size_t>(Count), 0);
        Percent.assign(Index.size(), 0.0f);
        for (int i = 0; i < AOut; ++i) {
            const size_t from = AAxis.First[static_cast<size_t>(i)];
            const size_t to = AAxis.First[static_cast<size_t>(i) + 1];
            const size_t at = static_cast<size_t>(i) * static_cast<size_t>(Count);
            for (size_t k = 0; k < to - from; ++k) {
                Index[at + k] = AAxis.Segments[from + k].Index;
                Percent[at + k] = AAxis.Segments[from + k].Percent;
            }
            // The padding reads a pixel the position covers anyway.
            for (size_t k = to - from; k < static_cast<size_t>(Count); ++k)
                Index[at + k] = to > from ? AAxis.Segments[from].Index : 0;
        }
    }
};

// GLU stores the truncated quotient as a 16-bit component, then keeps its top byte.
[[maybe_unused]] uint8_t Byte(int32_t AValue) {
    return static_cast<uint8_t>(static_cast<uint16_t>(AValue) >> 8);
}

// Working memory of one band of output rows (parts of one block, which the band's thread does not own):
// its scratch input row, the converted input rows and which rows they hold, and the row pointers of one
// output row. Threads that allocate nothing of their own leave nothing in the allocator's per-thread
// heaps, which keep what was freed in them for the life of the process.
struct TBandBuffers {
    uint8_t* Scratch;
    int* Index;
    int* UsedFor;
    float* Values;
    const float** Lines;
};

constexpr size_t cBandAlignment = 64;

size_t Aligned(size_t ABytes) {
    return (ABytes + cBandAlignment - 1) & ~(cBandAlignment - 1);
}

// The bytes of one band's buffers, for rows AInWidth pixels wide, ASlots converted rows and boxes of
// ARowCount rows.
size_t BandBytes(int AInWidth, int ASlots, int ARowCount) {
    const auto width = static_cast<size_t>(AInWidth), slots = static_cast<size_t>(ASlots);
    return Aligned(width * 4) + 2 * Aligned(slots * sizeof(int)) +
           Aligned(slots * width * 4 * sizeof(float)) +
           Aligned(static_cast<size_t>(ARowCount) * sizeof(const float*));
}

// Lays the buffers of BandBytes out from AAt (aligned to cBandAlignment).
TBandBuffers CarveBand(uint8_t* AAt, int AInWidth, int ASlots) {
    const auto width = static_cast<size_t>(AInWidth), slots = static_cast<size_t>(ASlots);
    TBandBuffers band{};
    band.Scratch = AAt;
    AAt += Aligned(width * 4);
    band.Index = reinterpret_cast<int*>(AAt);
    AAt += Aligned(slots * sizeof(int));
    band.UsedFor = reinterpret_cast<int*>(AAt);
    AAt += Aligned(slots * sizeof(int));
    band.Values = reinterpret_cast<float*>(AAt);
    AAt += Aligned(slots * width * 4 * sizeof(float));
    band.Lines = reinterpret_cast<const float**>(AAt);
    return band;
}

// Input rows as GLU reads them, each component a float of b * 257, converted once for all the output
// rows that cover them (enlarging reads every input row for several output rows). Slots in use for the
// output row being made are never reused for it.
class TConvertedRows {
public:
    TConvertedRows(const TRgbaRowSource& ARows, int AInWidth, int ASlots, const TBandBuffers& ABuffers)
        : FRows(ARows), FWidth(AInWidth), FSlots(static_cast<size_t>(ASlots)), FBuffers(ABuffers) {
        std::fill_n(FBuffers.Index, FSlots, -1);
        std::fill_n(FBuffers.UsedFor, FSlots, -1);
    }

    const float* Row(int AIndex, int AOutputRow) {
        size_t victim = 0;
        for (size_t k = 0; k < FSlots; ++k) {
            if (FBuffers.Index[k] == AIndex) {
                FBuffers.UsedFor[k] = AOutputRow;
                return Slot(k);
            }
            if (FBuffers.UsedFor[k] < FBuffers.UsedFor[victim])
                victim = k;
        }
        FBuffers.Index[victim] = AIndex;
        FBuffers.UsedFor[victim] = AOutputRow;
        Convert(FRows(AIndex, FBuffers.Scratch), Slot(victim));
        return Slot(victim);
    }

private:
    float* Slot(size_t AK) { return FBuffers.Values + AK * static_cast<size_t>(FWidth) * 4; }

    void Convert(const uint8_t* ASource, float* ADest) const {
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; x + 4 <= FWidth; x += 4, ASource += 16, ADest += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ASource));
            // A byte beside itself is the 16-bit b * 257.
            const __m128i low = _mm_unpacklo_epi8(bytes, bytes);
            const __m128i high = _mm_unpackhi_epi8(bytes, bytes);
            _mm_storeu_ps(ADest, _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)));
            _mm_storeu_ps(ADest + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)));
            _mm_storeu_ps(ADest + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)));
            _mm_storeu_ps(ADest + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)));
        }
#endif
        for (; x < FWidth; ++x)
            for (int k = 0; k < 4; ++k)
                *ADest++ = static_cast<float>(*ASource++ * 257);
    }

    const TRgbaRowSource& FRows;
    int FWidth;
    size_t FSlots;
    TBandBuffers FBuffers;
};

// One output pixel from its box's rows (ALines, weights ARowPercents) and columns (float offsets into
// a row, weights AColumnPercents).
template <int AFixedColumns, int AFixedRows>
inline void ScalePixel(const float* const* ALines, int ARowCount, const float* ARowPercents,
                       const size_t* AColumnOffsets, const float* AColumnPercents, int AColumnCount,
                       uint8_t* AOut) {
    const int columnCount = AFixedColumns > 0 ? AFixedColumns : AColumnCount;
    const int rowCount = AFixedRows > 0 ? AFixedRows : ARowCount;
#if defined(__SSE2__)
    // The four components side by side: the same single-precision operations, lane by lane.
    __m128 totals = _mm_setzero_ps();
    float area = 0;
    for (int r = 0; r < rowCount; ++r) {
        const float* line = ALines[r];
        const float rowPercent = ARowPercents[r];
        for (int c = 0; c < columnCount; ++c) {
            const float percent = AColumnPercents[c] * rowPercent;
            area += percent;
            totals =
                _mm_add_ps(totals, _mm_mul_ps(_mm_loadu_ps(line + AColumnOffsets[c]), _mm_set1_ps(percent)));
        }
    }
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d divisor = _mm_set1_pd(static_cast<double>(area));
    const __m128d low = _mm_div_pd(_mm_add_pd(_mm_cvtps_pd(totals), half), divisor);
    const __m128d high = _mm_div_pd(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(totals, totals)), half), divisor);
    const __m128i values = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
    // Byte() on all four: bits 8 to 15 of each, packed without saturating anything.
    const __m128i bytes16 = _mm_and_si128(_mm_srli_epi32(values, 8), _mm_set1_epi32(0xFF));
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(bytes16, bytes16), bytes16);
    const int32_t result = _mm_cvtsi128_si32(packed);
    std::memcpy(AOut, &result, 4);
#else
    float totals[4] = {0, 0, 0, 0};
    float area = 0;
    for (int r = 0; r < rowCount; ++r) {
        const float* line = ALines[r];
        const float rowPercent = ARowPercents[r];
        for (int c = 0; c < columnCount; ++c) {
            const float percent = AColumnPercents[c] * rowPercent;
            area += percent;
            const float* pixel = line + AColumnOffsets[c];
            for (int k = 0; k < 4; ++k)
                totals[k] += pixel[k] * percent;
        }
    }
    for (int k = 0; k < 4; ++k)
        AOut[k] =
            Byte(static_cast<int32_t>((static_cast<double>(totals[k]) + 0.5) / static_cast<double>(area)));
#endif
}

#if VORLGL_SCALE_AVX512
// GCC 12's own 512-bit intrinsics leave their "undefined" vectors uninitialised on purpose and warn of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Four output pixels at once, sixteen lanes: lane 4k + n is component n of pixel k, and every lane goes
// through the same single-precision and double-precision operations as ScalePixel's (the file is
// compiled without contraction, so a product and a sum never become one fused operation). Boxes of
// more than four columns are left to ScalePixel. Returns how many pixels of the row it made.
template <int AFixedColumns, int AFixedRows>
__attribute__((target("avx512f"))) int ScaleRunAvx512(const float* const* ALines, int ARowCount,
                                                      const float* ARowPercents, const size_t* AColumnOffsets,
                                                      const float* AColumnPercents, int AColumnCount,
                                                      uint8_t* AOut, int AOutWidth) {
    const int columnCount = AFixedColumns > 0 ? AFixedColumns : AColumnCount;
    const int rowCount = AFixedRows > 0 ? AFixedRows : ARowCount;
    if (columnCount > 4)
        return 0;
    // The four pixels' weights of segment c lie at k * columnCount + c in the sixteen floats loaded.
    __m512i spread[4];
    for (int c = 0; c < columnCount; ++c) {
        alignas(64) int32_t lanes[16];
        for (int lane = 0; lane < 16; ++lane)
            lanes[lane] = lane / 4 * columnCount + c;
        spread[c] = _mm512_load_si512(lanes);
    }
    const __mmask16 weights = static_cast<__mmask16>((1u << (4 * columnCount)) - 1);
    const __m512d half = _mm512_set1_pd(0.5);
    const int groups = AOutWidth / 4;
    for (int g = 0; g < groups;
         ++g, AColumnOffsets += 4 * columnCount, AColumnPercents += 4 * columnCount, AOut += 16) {
        const __m512 columnPercents = _mm512_maskz_loadu_ps(weights, AColumnPercents);
        __m512 totals = _mm512_setzero_ps();
        __m512 area = _mm512_setzero_ps();
        for (int r = 0; r < rowCount; ++r) {
            const float* line = ALines[r];
            const __m512 rowPercent = _mm512_set1_ps(ARowPercents[r]);
            for (int c = 0; c < columnCount; ++c) {
                const __m512 percent =
                    _mm512_mul_ps(_mm512_permutexvar_ps(spread[c], columnPercents), rowPercent);
                area = _mm512_add_ps(area, percent);
                __m512 pixels = _mm512_castps128_ps512(_mm_loadu_ps(line + AColumnOffsets[c]));
                pixels = _mm512_insertf32x4(pixels, _mm_loadu_ps(line + AColumnOffsets[columnCount + c]), 1);
                pixels =
                    _mm512_insertf32x4(pixels, _mm_loadu_ps(line + AColumnOffsets[2 * columnCount + c]), 2);
                pixels =
                    _mm512_insertf32x4(pixels, _mm_loadu_ps(line + AColumnOffsets[3 * columnCount + c]), 3);
                totals = _mm512_add_ps(totals, _mm512_mul_ps(pixels, percent));
            }
        }
        const __m512d lowValues =
            _mm512_div_pd(_mm512_add_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(totals)), half),
                          _mm512_cvtps_pd(_mm512_castps512_ps256(area)));
        const __m512d highValues = _mm512_div_pd(
            _mm512_add_pd(
                _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(totals), 1))), half),
            _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(area), 1))));
        const __m512i values = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(lowValues)),
                                                  _mm512_cvttpd_epi32(highValues), 1);
        // Byte() on all sixteen: bits 8 to 15 of each, the narrowing keeping the low byte.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(AOut),
                         _mm512_cvtepi32_epi8(_mm512_srli_epi32(values, 8)));
    }
    return groups * 4;
}
#pragma GCC diagnostic pop

bool HasAvx512() {
    static const bool has = [] {
        // Static initialisers may run before the C runtime has read the processor's features.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return has;
}
#endif

// Output rows AFirstRow .. AEndRow - 1, with AColumnCount and ARowCount segments per position (0: as
// the axes say; the fixed counts let the compiler unroll the walks).
// AOffsets: the float offset of each column segment's pixel in a converted row.
template <int AColumnCount, int ARowCount>
void ScaleRowsFixed(const TRgbaRowSource& AIn, int AInWidth, const TPaddedAxis& AColumns,
                    const TPaddedAxis& ARows, const size_t* AOffsets, TBandBuffers ABuffers, uint8_t* AOut,
                    int AOutWidth, int AFirstRow, int AEndRow) {
    const int columnCount = AColumnCount > 0 ? AColumnCount : AColumns.Count;
    const int rowCount = ARowCount > 0 ? ARowCount : ARows.Count;
    uint8_t* out = AOut + static_cast<size_t>(AFirstRow) * static_cast<size_t>(AOutWidth) * 4;
    TConvertedRows converted(AIn, AInWidth, rowCount + 2, ABuffers);
    const float** lines = ABuffers.Lines;
    const size_t* offsets = AOffsets;
#if VORLGL_SCALE_AVX512
    // Chosen once for all the rows.
    const bool wide = HasAvx512() && GScaleInstructions == TScaleInstructions::siWidest;
#endif
    for (int i = AFirstRow; i < AEndRow; ++i, out += static_cast<size_t>(AOutWidth) * 4) {
        const size_t rowAt = static_cast<size_t>(i) * static_cast<size_t>(rowCount);
        for (int r = 0; r < rowCount; ++r)
            lines[r] = converted.Row(ARows.Index[rowAt + static_cast<size_t>(r)], i);
        const float* rowPercents = ARows.Percent.data() + rowAt;
        int j = 0;
#if VORLGL_SCALE_AVX512
        if (wide)
            j = ScaleRunAvx512<AColumnCount, ARowCount>(lines, rowCount, rowPercents, offsets,
                                                        AColumns.Percent.data(), columnCount, out, AOutWidth);
#endif
        for (; j < AOutWidth; ++j) {
            const size_t at = static_cast<size_t>(j) * static_cast<size_t>(columnCount);
            ScalePixel<AColumnCount, ARowCount>(lines, rowCount, rowPercents, offsets + at,
                                                AColumns.Percent.data() + at, columnCount,
                                                out + static_cast<size_t>(j) * 4);
        }
    }
}

using TScaleRows = void (*)(const TRgbaRowSource&, int, const TPaddedAxis&, const TPaddedAxis&, const size_t*,
                            TBandBuffers, uint8_t*, int, int, int);

// Enlarging covers at most two rows and two columns per pixel; shrinking to the maximum texture size a
// few more.
TScaleRows ScaleRowsFor(int AColumnCount, int ARowCount) {
    if (AColumnCount == 2 && ARowCount == 2)
        return ScaleRowsFixed<2, 2>;
    if (AColumnCount == 1 && ARowCount == 2)
        return ScaleRowsFixed<1, 2>;
    if (AColumnCount == 2 && ARowCount == 1)
        return ScaleRowsFixed<2, 1>;
    if (AColumnCount == 1 && ARowCount == 1)
        return ScaleRowsFixed<1, 1>;
    return ScaleRowsFixed<0, 0>;
}

} // namespace

void SetScaleInstructions(TScaleInstructions AInstructions) {
    GScaleInstructions = AInstructions;
}

void SetScaleThreads(int AThreads) {
    GScaleThreads = std::max(0, AThreads);
}

int ScaleThreads() {
    const int threads = GScaleThreads;
    return threads > 0 ? threads : AvailableProcessors();
}

bool ScaleImageRGBA(const uint8_t* AIn, int AInWidth, int AInHeight, uint8_t* AOut, int AOutWidth,
                    int AOutHeight) {
    const size_t rowBytes = static_cast<size_t>(AInWidth) * 4;
    return ScaleImageRGBA(
        [AIn, rowBytes](int AIndex, uint8_t*) { return AIn + static_cast<size_t>(AIndex) * rowBytes; },
        AInWidth, AInHeight, AOut, AOutWidth, AOutHeight);
}

// Opens a share for the length of one scaling: a helper may take rows while it stands, and it waits
// for the helper's last run before the scaling's memory goes.
class TScaleShareOpening {
public:
    TScaleShareOpening(TScaleShare* AShare, std::function<void()> AWork) : FShare(AShare) {
        if (!FShare)
            return;
        {
            const std::lock_guard<std::mutex> lock(FShare->FLock);
            FShare->FWork = std::move(AWork);
            FShare->FState = TScaleShare::TState::ssOpen;
        }
        FShare->FChanged.notify_all();
    }
    ~TScaleShareOpening() {
        if (!FShare)
            return;
        std::unique_lock<std::mutex> lock(FShare->FLock);
        FShare->FState = TScaleShare::TState::ssOver;
        FShare->FWork = nullptr;
        FShare->FChanged.wait(lock, [this] { return !FShare->FHelping; });
        lock.unlock();
        FShare->FChanged.notify_all();
    }
    TScaleShareOpening(const TScaleShareOpening&) = delete;
    TScaleShareOpening& operator=(const TScaleShareOpening&) = delete;

private:
    TScaleShare* FShare;
};

void TScaleShare::Help() {
    std::function<void()> work;
    {
        std::unique_lock<std::mutex> lock(FLock);
        FChanged.wait(lock, [this] { return FState != TState::ssWaiting; });
        if (FState != TState::ssOpen || FHelping)
            return;
        FHelping = true;
        work = FWork;
    }
    work();
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FHelping = false;
    }
    FChanged.notify_all();
}

void TScaleShare::End() {
    {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FState == TState::ssWaiting)
            FState = TState::ssOver;
    }
    FChanged.notify_all();
}

bool ScaleImageRGBA(const TRgbaRowSource& AIn, int AInWidth, int AInHeight, uint8_t* AOut, int AOutWidth,
                    int AOutHeight, int AThreads, TScaleShare* AShare) {
    if (AInWidth == AOutWidth * 2 && AInHeight == AOutHeight * 2)
        return false;
    const TPaddedAxis columns(TAxis(AInWidth, AOutWidth), AOutWidth);
    const TPaddedAxis rows(TAxis(AInHeight, AOutHeight), AOutHeight);
    const TScaleRows scaleRows = ScaleRowsFor(columns.Count, rows.Count);
    // Rows are independent: a large image (a screen capture) is shared among the processors, which
    // start-up otherwise leaves idle; every thread writes the runs of rows it takes, so the bytes are the
    // same.
    const int64_t pixels = int64_t(AOutWidth) * AOutHeight;
    const int bands = pixels >= cSharedScalePixels ? std::clamp(AOutHeight / cRowsPerThread, 1,
                                                                AThreads > 0 ? AThreads : ScaleThreads())
                                                   : 1;
    // Every thread's working memory in one block, taken here. Shared among threads, it is a mapping of
    // its own whatever its size (only the pages touched count), so that it goes back to the system as
    // a whole when freed.
    const int slots = rows.Count + 2;
    const size_t bandBytes = BandBytes(AInWidth, slots, rows.Count);
    const size_t offsetBytes = Aligned(columns.Index.size() * sizeof(size_t));
    const int buffers = bands + (AShare ? 1 : 0);
    const size_t blockBytes = offsetBytes + bandBytes * static_cast<size_t>(buffers);
    const TLargeBlock block =
        AllocateLargeBlock(buffers > 1 ? std::max(blockBytes, cSharedBlockBytes) : blockBytes);
    auto* offsets = reinterpret_cast<size_t*>(block.get());
    for (size_t k = 0; k < columns.Index.size(); ++k)
        offsets[k] = static_cast<size_t>(columns.Index[k]) * 4;
    const auto band = [&](int AK) {
        return CarveBand(block.get() + offsetBytes + bandBytes * static_cast<size_t>(AK), AInWidth, slots);
    };
    const int runs = (AOutHeight + cRowsPerRun - 1) / cRowsPerRun;
    std::atomic<int> nextRun{0};
    const auto work = [&](int ABand) {
        for (int run; (run = nextRun.fetch_add(1)) < runs;)
            scaleRows(AIn, AInWidth, columns, rows, offsets, band(ABand), AOut, AOutWidth, run * cRowsPerRun,
                      std::min(AOutHeight, (run + 1) * cRowsPerRun));
    };
    // A helper works with the last band's memory and is waited for before the block goes.
    const TScaleShareOpening opening(AShare, [&work, bands] { work(bands); });
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(bands - 1));
    for (int k = 1; k < bands; ++k) {
        try {
            threads.emplace_back(work, k);
        } catch (const std::system_error&) {
            break; // no thread to be had: the others take its runs
        }
    }
    struct TJoin {
        std::vector<std::thread>& Threads;
        ~TJoin() {
            for (std::thread& thread : Threads)
                thread.join();
        }
    } join{threads};
    work(0);
    return true;
}

} // namespace vorlgl
