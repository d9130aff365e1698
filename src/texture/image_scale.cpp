#include "texture/image_scale.h"

#include <cmath>
#include <vector>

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

} // namespace

bool ScaleImageRGBA(const uint8_t* AIn, int AInWidth, int AInHeight, uint8_t* AOut, int AOutWidth,
                    int AOutHeight) {
    if (AInWidth == AOutWidth * 2 && AInHeight == AOutHeight * 2)
        return false;
    const TAxis columns(AInWidth, AOutWidth);
    const TAxis rows(AInHeight, AOutHeight);
    const auto inRow = static_cast<size_t>(AInWidth) * 4;
    uint8_t* out = AOut;
    for (int i = 0; i < AOutHeight; ++i) {
        const TSegment* rowFirst = rows.Segments.data() + rows.First[static_cast<size_t>(i)];
        const TSegment* rowEnd = rows.Segments.data() + rows.First[static_cast<size_t>(i) + 1];
        for (int j = 0; j < AOutWidth; ++j) {
            const TSegment* columnFirst = columns.Segments.data() + columns.First[static_cast<size_t>(j)];
            const TSegment* columnEnd = columns.Segments.data() + columns.First[static_cast<size_t>(j) + 1];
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
            for (int k = 0; k < 4; ++k) {
                const double value = (static_cast<double>(totals[k]) + 0.5) / static_cast<double>(area);
                *out++ = static_cast<uint8_t>(static_cast<uint16_t>(static_cast<int32_t>(value)) >> 8);
            }
        }
    }
    return true;
}

} // namespace vorlgl
