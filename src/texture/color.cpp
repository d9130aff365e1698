#include "texture/color.h"

#include "base/float_bits.h"
#include "base/property_reader.h"

#include <cstdint>
#include <string>

namespace vorlgl {

namespace {

constexpr size_t ColorPayloadSize = 16;

struct TRGB {
    uint8_t R, G, B;
};

// The values system colours resolve to. There is no desktop theme to ask on X11, so the indices of
// the Windows system colours (COLOR_SCROLLBAR = 0 ... COLOR_MENUBAR = 30) take the stock values of
// the default Windows theme; any other index resolves to black.
constexpr TRGB SystemColors[] = {
    {200, 200, 200}, // 0 scroll bar
    {0, 0, 0},       // 1 desktop background
    {153, 180, 209}, // 2 active caption
    {191, 205, 219}, // 3 inactive caption
    {240, 240, 240}, // 4 menu
    {255, 255, 255}, // 5 window
    {100, 100, 100}, // 6 window frame
    {0, 0, 0},       // 7 menu text
    {0, 0, 0},       // 8 window text
    {0, 0, 0},       // 9 caption text
    {180, 180, 180}, // 10 active border
    {244, 247, 252}, // 11 inactive border
    {171, 171, 171}, // 12 application workspace
    {0, 120, 215},   // 13 highlight
    {255, 255, 255}, // 14 highlight text
    {240, 240, 240}, // 15 button face (clBtnFace)
    {160, 160, 160}, // 16 button shadow
    {109, 109, 109}, // 17 grey text
    {0, 0, 0},       // 18 button text
    {0, 0, 0},       // 19 inactive caption text
    {255, 255, 255}, // 20 button highlight
    {105, 105, 105}, // 21 3D dark shadow
    {227, 227, 227}, // 22 3D light
    {0, 0, 0},       // 23 tooltip text
    {255, 255, 225}, // 24 tooltip background
    {0, 0, 0},       // 25 (unused)
    {0, 102, 204},   // 26 hot-tracked item
    {185, 209, 234}, // 27 active caption gradient
    {215, 228, 242}, // 28 inactive caption gradient
    {51, 153, 255},  // 29 menu highlight
    {240, 240, 240}, // 30 menu bar
};

struct TNamedColor {
    const char* Name;
    uint32_t Value;
};

// The names a stored description uses for colours. System colours name their index in the table
// above, with the high byte set.
constexpr TNamedColor NamedColors[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", 0xFF000000},
    {"clBackground", 0xFF000001},
    {"clActiveCaption", 0xFF000002},
    {"clInactiveCaption", 0xFF000003},
    {"clMenu", 0xFF000004},
    {"clWindow", 0xFF000005},
    {"clWindowFrame", 0xFF000006},
    {"clMenuText", 0xFF000007},
    {"clWindowText", 0xFF000008},
    {"clCaptionText", 0xFF000009},
    {"clActiveBorder", 0xFF00000A},
    {"clInactiveBorder", 0xFF00000B},
    {"clAppWorkSpace", 0xFF00000C},
    {"clHighlight", 0xFF00000D},
    {"clHighlightText", 0xFF00000E},
    {"clBtnFace", 0xFF00000F},
    {"clBtnShadow", 0xFF000010},
    {"clGrayText", 0xFF000011},
    {"clBtnText", 0xFF000012},
    {"clInactiveCaptionText", 0xFF000013},
    {"clBtnHighlight", 0xFF000014},
    {"cl3DDkShadow", 0xFF000015},
    {"cl3DLight", 0xFF000016},
    {"clInfoText", 0xFF000017},
    {"clInfoBk", 0xFF000018},
    {"clHotLight", 0xFF00001A},
    {"clGradientActiveCaption", 0xFF00001B},
    {"clGradientInactiveCaption", 0xFF00001C},
    {"clMenuHighlight", 0xFF00001D},
    {"clMenuBar", 0xFF00001E},
};

} // namespace

bool IdentToColor(const std::string& AIdent, TColor& AColor) {
    for (const TNamedColor& named : NamedColors)
        if (AIdent == named.Name) {
            AColor = static_cast<TColor>(named.Value);
            return true;
        }
    return false;
}

TColor ReadColorValue(TPropertyReader& AReader) {
    if (AReader.ValueKind() == TStoredValueKind::Ident) {
        const std::string ident = AReader.ReadIdent();
        TColor color = clBlack;
        if (!IdentToColor(ident, color))
            AReader.Error("unknown colour '" + ident + "'");
        return color;
    }
    // Written as signed (-16777201) or as its bits ($FF00000F); either way 32 bits.
    const int64_t value = AReader.ReadInteger();
    if (value < INT32_MIN || value > int64_t(UINT32_MAX))
        AReader.Error("colour value " + std::to_string(value) + " out of range");
    return static_cast<TColor>(static_cast<uint32_t>(value));
}

TColor ColorToRGB(TColor AColor) {
    if (AColor >= 0)
        return AColor & 0xFFFFFF;
    const unsigned index = static_cast<uint32_t>(AColor) & 0xFF;
    if (index >= sizeof SystemColors / sizeof SystemColors[0])
        return clBlack;
    const TRGB& rgb = SystemColors[index];
    return static_cast<TColor>(rgb.R | (rgb.G << 8) | (rgb.B << 16));
}

TFloat4 ColorFromWinColor(TColor AColor, float AAlpha) {
    const uint32_t rgb = static_cast<uint32_t>(ColorToRGB(AColor));
    constexpr double scale = 1.0 / 255.0;
    return {static_cast<float>((rgb & 0xFF) * scale), static_cast<float>(((rgb >> 8) & 0xFF) * scale),
            static_cast<float>(((rgb >> 16) & 0xFF) * scale), AAlpha};
}

TGLColor::TGLColor(TPersistent* AOwner) : TGLUpdateAbleObject(AOwner) {
    InitColor(ColorBlack);
}

void TGLColor::Assign(TPersistent* ASource) {
    if (auto* source = dynamic_cast<TGLColor*>(ASource)) {
        FColor = source->FColor;
        SignalChange(this);
        return;
    }
    TGLUpdateAbleObject::Assign(ASource);
}

void TGLColor::SignalChange(TObject* Sender) {
    if (!Owner())
        return;
    // A node's compiled display list holds the colour, so it must be rebuilt before the owner hears.
    if (auto* node = dynamic_cast<TGLNodeNotices*>(Owner()))
        node->NodeGeometryChanged();
    TGLUpdateAbleObject::SignalChange(Sender);
}

void TGLColor::SetRgba(const TFloat4& AColor) {
    FColor = AColor;
    SignalChange(this);
}

void TGLColor::SetComponent(int AIndex, float AValue) {
    if (FColor[AIndex] != AValue) {
        FColor[AIndex] = AValue;
        SignalChange(this);
    }
}

std::vector<uint8_t> TGLColor::ColorData() const {
    std::vector<uint8_t> data;
    data.reserve(ColorPayloadSize);
    for (int i = 0; i < 4; ++i) {
        const uint32_t bits = FloatBits(FColor[i]);
        for (int b = 0; b < 4; ++b)
            data.push_back(static_cast<uint8_t>(bits >> (8 * b)));
    }
    return data;
}

void TGLColor::ReadColorData(const std::vector<uint8_t>& AData) {
    const size_t count = AData.size() < ColorPayloadSize ? AData.size() : ColorPayloadSize;
    for (size_t k = 0; k < count; ++k) {
        const int component = static_cast<int>(k / 4);
        const unsigned shift = 8 * (k % 4);
        uint32_t bits = FloatBits(FColor[component]);
        bits = (bits & ~(uint32_t(0xFF) << shift)) | (uint32_t(AData[k]) << shift);
        FColor[component] = BitsFloat(bits);
    }
}

const TPropertyTable& TGLColor::StaticProperties() {
    // The components have no single default: each colour starts as its owner chooses.
    static const TPropertyTable table(
        {&TGLUpdateAbleObject::StaticProperties()},
        {Property("Color", TPropertyKind::Binary, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLColor>(AObject).ReadColorData(AReader.ReadBinary());
                  }),
         Property("Red", TPropertyKind::Float, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLColor>(AObject).SetComponent(0, ReadSingle(AReader));
                  }),
         Property("Green", TPropertyKind::Float, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLColor>(AObject).SetComponent(1, ReadSingle(AReader));
                  }),
         Property("Blue", TPropertyKind::Float, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLColor>(AObject).SetComponent(2, ReadSingle(AReader));
                  }),
         Property("Alpha", TPropertyKind::Float, nullptr, [](TPersistent& AObject, TPropertyReader& AReader) {
             As<TGLColor>(AObject).SetComponent(3, ReadSingle(AReader));
         })});
    return table;
}

} // namespace vorlgl
