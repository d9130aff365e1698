#include "texture/image_scale.h"

#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlgl {

namespace {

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

// GLU stores the truncated quotient as a 16-bit component, then keeps its top byte.
uint8_t Byte(int32_t AValue) {
    return static_cast<uint8_t>(static_cast<uint16_t>(AValue) >> 8);
}

// Output rows AFirstRow .. AEndRow - 1.
void ScaleRows(const uint8_t* AIn, int AInWidth, const TAxis& AColumns, const TAxis& ARows, uint8_t* AOut,
               int AOutWidth, int AFirstRow, int AEndRow) {
    const auto inRow = static_cast<size_t>(AInWidth) * 4;
    uint8_t* out = AOut + static_cast<size_t>(AFirstRow) * static_cast<size_t>(AOutWidth) * 4;
    for (int i = AFirstRow; i < AEndRow; ++i) {
        const TSegment* rowFirst = ARows.Segments.data() + ARows.First[static_cast<size_t>(i)];
        const TSegment* rowEnd = ARows.Segments.data() + ARows.First[static_cast<size_t>(i) + 1];
        for (int j = 0; j < AOutWidth; ++j, out += 4) {
            const TSegment* columnFirst = AColumns.Segments.data() + AColumns.First[static_cast<size_t>(j)];
            const TSegment* columnEnd = AColumns.Segments.data() + AColumns.First[static_cast<size_t>(j) + 1];
#if defined(__SSE2__)
            // The four components side by side: the same single-precision operations, lane by lane.
            __m128 totals = _mm_setzero_ps();
            float area = 0;
            for (const TSegment* row = rowFirst; row != rowEnd; ++row) {
                const uint8_t* line = AIn + static_cast<size_t>(row->Index) * inRow;
                for (const TSegment* column = columnFirst; column != columnEnd; ++column) {
                    const float percent = column->Percent * row->Percent;
                    area += percent;
                    int32_t bytes;
                    std::memcpy(&bytes, line + static_cast<size_t>(column->Index) * 4, 4);
                    const __m128i zero = _mm_setzero_si128();
                    const __m128i wide =
                        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
                    // GLU works on 16-bit components: a byte b becomes b * 257 = (b << 8) + b.
                    const __m128i sixteen = _mm_add_epi32(_mm_slli_epi32(wide, 8), wide);
                    totals = _mm_add_ps(totals, _mm_mul_ps(_mm_cvtepi32_ps(sixteen), _mm_set1_ps(percent)));
                }
            }
            const __m128d half = _mm_set1_pd(0.5);
            const __m128d divisor = _mm_set1_pd(static_cast<double>(area));
            const __m128d low = _mm_div_pd(_mm_add_pd(_mm_cvtps_pd(totals), half), divisor);
            const __m128d high =
                _mm_div_pd(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(totals, totals)), half), divisor);
            alignas(16) int32_t values[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(values),
                            _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high)));
            for (int k = 0; k < 4; ++k)
                out[k] = Byte(values[k]);
#else
            float totals[4] = {0, 0, 0, 0};
            float area = 0;
            for (const TSegment* row = rowFirst; row != rowEnd; ++row) {
                const uint8_t* line = AIn + static_cast<size_t>(row->Index) * inRow;
                for (const TSegment* column = columnFirst; column != columnEnd; ++column) {
                    const float percent = column->Percent * row->Percent;
                    area += percent;
                    const uint8_t* pixel = line + static_cast<size_t>(column->Index) * 4;
                    // GLU works on 16-bit components: a byte b becomes b * 257.
                    for (int k = 0; k < 4; ++k)
                        totals[k] += static_cast<float>(pixel[k] * 257) * percent;
                }
            }
            for (int k = 0; k < 4; ++k)
                out[k] = Byte(
                    static_cast<int32_t>((static_cast<double>(totals[k]) + 0.5) / static_cast<double>(area)));
#endif
        }
    }
}

} // namespace

bool ScaleImageRGBA(const uint8_t* AIn, int AInWidth, int AInHeight, uint8_t* AOut, int AOutWidth,
                    int AOutHeight) {
    if (AInWidth == AOutWidth * 2 && AInHeight == AOutHeight * 2)
        return false;
    const TAxis columns(AInWidth, AOutWidth);
    const TAxis rows(AInHeight, AOutHeight);
    // Rows are independent: a large image (a screen capture) is shared with a second core, which start-up
    // otherwise leaves idle; the bytes are the same.
    const int split =
        int64_t(AOutWidth) * AOutHeight >= (int64_t(1) << 18) && std::thread::hardware_concurrency() >= 2
            ? AOutHeight / 2
            : 0;
    std::thread helper;
    if (split > 0) {
        try {
            helper = std::thread(ScaleRows, AIn, AInWidth, std::cref(columns), std::cref(rows), AOut,
                                 AOutWidth, split, AOutHeight);
        } catch (const std::system_error&) {
            // No thread to be had: this one does all the rows.
        }
    }
    ScaleRows(AIn, AInWidth, columns, rows, AOut, AOutWidth, 0, helper.joinable() ? split : AOutHeight);
    if (helper.joinable())
        helper.join();
    return true;
}

} // namespace vorlgl
