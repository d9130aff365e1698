#pragma once
// A few lines of white text on a dark backing in the bottom-left corner of the viewport, legible over
// any picture: the frame-rate display's panel. The glyphs are a built-in 5x7 bitmap font drawn at
// twice its size, so the panel looks the same on every X server, whatever fonts it has.

#include <string>
#include <vector>

namespace vorlgl {

/// Panel geometry in pixels.
constexpr int kTextPanelMargin = 6;  ///< from the viewport's left and bottom edges
constexpr int kTextPanelPadding = 9; ///< from the panel's edges to the text
constexpr int kTextGlyphScale = 2;   ///< pixels per font pixel
constexpr int kTextGlyphWidth = 5 * kTextGlyphScale;
constexpr int kTextGlyphHeight = 7 * kTextGlyphScale;
constexpr int kTextAdvance = 6 * kTextGlyphScale;     ///< one glyph and its spacing
constexpr int kTextLineSpacing = 3 * kTextGlyphScale; ///< between the lines
constexpr int kTextPanelMinColumns = 12;              ///< "Load: 100.0%": the panel does not jitter
/// The backing's opacity (0 to 255): the picture behind it shows at a quarter of its brightness.
constexpr int kTextPanelBackingAlpha = 191;

struct TTextPanelSize {
    int Width = 0;
    int Height = 0;
};

/// The size of the panel for ALines: at least kTextPanelMinColumns wide (two lines: 160 x 52).
TTextPanelSize TextPanelSize(const std::vector<std::string>& ALines);

/// Draws the panel with ALines top to bottom in a viewport AWidth x AHeight, in the current context.
/// Every state it touches is pushed and popped, the current colour and raster position included;
/// characters the font lacks leave a blank.
void DrawTextPanel(const std::vector<std::string>& ALines, int AWidth, int AHeight);

} // namespace vorlgl
