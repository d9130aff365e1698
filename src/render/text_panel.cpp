#include "render/text_panel.h"

#include "gl/gl_api.h"
#include "gl/gl_scopes.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vorlgl {

namespace {

// One glyph: seven rows, top first, of five pixels in the low bits (bit 4 is the leftmost).
struct TGlyph {
    char Char;
    std::array<uint8_t, 7> Rows;
};

// What the frame-rate display writes: its two labels, digits and punctuation.
constexpr TGlyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}}, {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
};

// A glyph scaled up as glBitmap takes it: bottom row first, two bytes a row, leftmost pixel in the
// high bit.
constexpr int kRowBytes = (kTextGlyphWidth + 7) / 8;
using TScaledGlyph = std::array<GLubyte, kRowBytes * kTextGlyphHeight>;

const TScaledGlyph* ScaledGlyph(char AChar) {
    static const auto glyphs = [] {
        std::array<TScaledGlyph, sizeof kFont / sizeof kFont[0]> result{};
        for (size_t g = 0; g < result.size(); ++g)
            for (int y = 0; y < kTextGlyphHeight; ++y) {
                const uint8_t row = kFont[g].Rows[static_cast<size_t>(6 - y / kTextGlyphScale)];
                for (int x = 0; x < kTextGlyphWidth; ++x)
                    if (row & (0x10 >> (x / kTextGlyphScale)))
                        result[g][static_cast<size_t>(y * kRowBytes + x / 8)] |=
                            static_cast<GLubyte>(0x80 >> (x % 8));
            }
        return result;
    }();
    for (size_t g = 0; g < glyphs.size(); ++g)
        if (kFont[g].Char == AChar)
            return &glyphs[g];
    return nullptr;
}

void DrawLine(const std::string& AText, int AX, int AY) {
    glRasterPos2i(AX, AY);
    for (const char c : AText) {
        const TScaledGlyph* glyph = ScaledGlyph(c);
        static const GLubyte kBlank[kRowBytes * kTextGlyphHeight] = {};
        glBitmap(kTextGlyphWidth, kTextGlyphHeight, 0, 0, kTextAdvance, 0, glyph ? glyph->data() : kBlank);
    }
}

} // namespace

TTextPanelSize TextPanelSize(const std::vector<std::string>& ALines) {
    size_t columns = kTextPanelMinColumns;
    for (const std::string& line : ALines)
        columns = std::max(columns, line.size());
    const int lines = static_cast<int>(ALines.size());
    return {2 * kTextPanelPadding + static_cast<int>(columns) * kTextAdvance -
                (kTextAdvance - kTextGlyphWidth),
            2 * kTextPanelPadding + lines * kTextGlyphHeight + std::max(0, lines - 1) * kTextLineSpacing};
}

namespace {

// The backing and the lines, in panel coordinates.
void DrawPanelContents(const std::vector<std::string>& ALines, const TTextPanelSize& ASize) {
    // The backing dims whatever is behind it to a quarter, so white text stands out over the fire too.
    const int left = kTextPanelMargin, bottom = kTextPanelMargin;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4ub(0, 0, 0, kTextPanelBackingAlpha);
    glRecti(left, bottom, left + ASize.Width, bottom + ASize.Height);
    glDisable(GL_BLEND);

    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    const int x = left + kTextPanelPadding;
    int y = bottom + ASize.Height - kTextPanelPadding - kTextGlyphHeight;
    for (const std::string& line : ALines) {
        // A black shadow one pixel down and right keeps the edges of the strokes sharp.
        glColor3ub(0, 0, 0);
        DrawLine(line, x + 1, y - 1);
        glColor3ub(255, 255, 255);
        DrawLine(line, x, y);
        y -= kTextGlyphHeight + kTextLineSpacing;
    }
}

} // namespace

void DrawTextPanel(const std::vector<std::string>& ALines, int AWidth, int AHeight) {
    const TTextPanelSize size = TextPanelSize(ALines);
    // Everything the panel touches comes back as it was, so the state caches stay true.
    const TGLAttribScope attribs(GL_ALL_ATTRIB_BITS);
    const TGLClientAttribScope pixelStore(GL_CLIENT_PIXEL_STORE_BIT);
    for (GLenum capability : {GL_LIGHTING, GL_DEPTH_TEST, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP,
                              GL_FOG, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_CULL_FACE})
        glDisable(capability);
    glMatrixMode(GL_PROJECTION);
    const TGLMatrixScope projection; // popped last, back in projection mode
    glLoadIdentity();
    glOrtho(0, AWidth, 0, AHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    {
        const TGLMatrixScope modelView;
        glLoadIdentity();
        DrawPanelContents(ALines, size);
    }
    glMatrixMode(GL_PROJECTION);
}

} // namespace vorlgl
