// Generates the bars' and ring's texture: a deterministic 400 x 540 brushed-bronze picture written as
// a baseline JPEG (JFIF 1.01, 200 dots per inch, Y sampled 2 x 2, Cb and Cr 1 x 1, 8 bits).
// Usage: make_texture OUTPUT.jpg

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

// Paint and the JPEG header both use these sizes, so the buffer always holds 400 * 540 * 3 =
// 648000 bytes.
constexpr int kWidth = 400;
constexpr int kHeight = 540;

// Lattice hash: the same picture on every machine, no library random source involved.
double Hash(int x, int y, int seed) {
    // Unsigned arithmetic wraps by definition, which keeps the result the same everywhere, for
    // negative coordinates too.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 24 bits divided by their largest value give 0 to 1, both ends included.
    return (h & 0xFFFFFF) / double(0xFFFFFF);
}

double Smooth(double t) {
    return t * t * (3 - 2 * t);
}

// Blends the hashes of the four surrounding lattice points, so the result also stays within 0 to
// 1.
double ValueNoise(double x, double y, int seed) {
    const int xi = static_cast<int>(std::floor(x));
    const int yi = static_cast<int>(std::floor(y));
    const double tx = Smooth(x - xi);
    const double ty = Smooth(y - yi);
    const double a = Hash(xi, yi, seed), b = Hash(xi + 1, yi, seed);
    const double c = Hash(xi, yi + 1, seed), d = Hash(xi + 1, yi + 1, seed);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

// Each octave halves the weight and uses the next seed, so five octaves stay below 0.97. Callers'
// seeds are spaced so that their octaves share no lattice.
double Fractal(double x, double y, int seed, int octaves) {
    double sum = 0, amplitude = 0.5, frequency = 1;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * ValueNoise(x * frequency, y * frequency, seed + i);
        amplitude *= 0.5;
        frequency *= 2.03;
    }
    return sum;
}

uint8_t Clamp(double v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
}

std::vector<uint8_t> Paint() {
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Brushed metal: streaks along the long side, plus broad tarnish and a few deep scratches.
            const double streak = Fractal(x * 0.9, y * 0.012, 11, 5);
            // Small steps both ways make broad patches: the first octave's cells are about 91 x
            // 111 pixels.
            const double tarnish = Fractal(x * 0.011, y * 0.009, 29, 4);
            const double grain = Hash(x, y, 47) - 0.5;
            // The sixth power suppresses all but the peaks: 0.5 yields about 0.09, 0.8 about 1.57.
            const double scratch = std::pow(Fractal(x * 0.05 + y * 0.004, y * 0.002, 71, 3), 6.0) * 6.0;
            const double band = 0.5 + 0.5 * std::sin((y + 40 * tarnish) * 0.045);
            const double light = 0.55 + 0.45 * streak + 0.12 * band - 0.35 * (tarnish - 0.5) + 0.05 * grain;
            // Zero up to a tarnish of 0.58. Four octaves reach at most 0.9375, so patina stays
            // below 0.79 and the blend weights below stay positive.
            const double patina = std::max(0.0, tarnish - 0.58) * 2.2;
            uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
            p[0] = Clamp((196 * light + 255 * scratch) * (1 - patina) + 70 * patina);
            p[1] = Clamp((142 * light + 235 * scratch) * (1 - patina) + 128 * patina);
            p[2] = Clamp((78 * light + 190 * scratch) * (1 - patina) + 112 * patina);
        }
    }
    return rgb;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_texture OUTPUT.jpg\n");
        return 2;
    }
    const std::vector<uint8_t> rgb = Paint();
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The standard error manager prints a message and exits on a fatal error, so the calls below
    // need no checks. It must be set before the compressor is created.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs the input colour space, and resets the other parameters, so every choice of our own
    // comes after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 1;
    cinfo.density_unit = 1; // dots per inch
    cinfo.X_density = 200;
    cinfo.Y_density = 200;
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.optimize_coding = FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    // The library advances next_scanline itself as it takes each row.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(cinfo.next_scanline) * kWidth * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Closing flushes what is still buffered, so a write error that shows only now also gives exit
    // status 1.
    return std::fclose(out) == 0 ? 0 : 1;
}
