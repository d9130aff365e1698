#pragma once
// The colour property object with its stored "Color" form, the engine's colour constants, and the
// conversion of a Windows colour value (system colours included) to float RGBA.

#include "base/notification.h"
#include "base/vector_geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorlgl {

class TPropertyReader;

/// A Windows colour value: red in byte 0, green in byte 1, blue in byte 2; a negative value names a
/// system colour by the index in its low byte.
using TColor = int32_t;

/// Marks a TColor as a system colour index.
inline constexpr TColor clSysColor = static_cast<TColor>(0xFF000000u);
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
/// The system colour of button faces (-16777201).
inline constexpr TColor clBtnFace = clSysColor | 15;
/// The system colour of window text.
inline constexpr TColor clWindowText = clSysColor | 8;

inline constexpr TFloat4 ColorBlack{0, 0, 0, 1};
inline constexpr TFloat4 ColorGray20{0.2f, 0.2f, 0.2f, 1};
inline constexpr TFloat4 ColorGray80{0.8f, 0.8f, 0.8f, 1};
inline constexpr TFloat4 ColorWhite{1, 1, 1, 1};
inline constexpr TFloat4 ColorOrange{1, 0.5f, 0, 1};
inline constexpr TFloat4 ColorYellow{1, 1, 0, 1};
inline constexpr TFloat4 ColorBlue{0, 0, 1, 1};

/// The colour a stored colour name stands for: the classic named colours (clBlack ... clWhite,
/// clMoneyGreen, clSkyBlue, clCream, clMedGray, clNone, clDefault) and the system colours
/// (clScrollBar ... clMenuBar, 0xFF000000 plus the system colour index). False for any other name.
bool IdentToColor(const std::string& AIdent, TColor& AColor);
/// Reads a stored colour value: a colour name, or an integer (decimal or $hex) taken as its 32 bits.
/// Anything else raises the reader's error.
TColor ReadColorValue(TPropertyReader& AReader);

/// AColor with a system colour resolved to its fixed RGB value (red in byte 0); unknown indices give
/// black. The byte above blue is cleared.
TColor ColorToRGB(TColor AColor);
/// The resolved colour as floats, each byte times 1/255, with AAlpha as alpha.
TFloat4 ColorFromWinColor(TColor AColor, float AAlpha);

/// Red, green, blue and alpha as four float32 (no range enforced), owned by a face properties object,
/// a light or an effect manager, which it tells of its changes. Stored as the 16-byte "Color" payload.
class TGLColor : public TGLUpdateAbleObject {
public:
    /// AOwner (may be null) is told of changes; the colour starts as ColorBlack.
    explicit TGLColor(TPersistent* AOwner);
    VORLGL_CLASS_NAME(TGLColor)

    /// From another TGLColor: copies the four components, then signals; any other source raises
    /// EConvertError.
    void Assign(TPersistent* ASource) override;
    /// Without owner nothing happens; a scene node owner first marks its geometry changed, then the
    /// owner is told as inherited.
    void SignalChange(TObject* Sender) override;

    /// Sets all four components without any notification (owners' defaults).
    void InitColor(const TFloat4& AColor) { FColor = AColor; }
    /// Sets all four components, then signals.
    void SetRgba(const TFloat4& AColor);
    /// The four floats, handed to OpenGL by address.
    const TFloat4& RgbaRef() const { return FColor; }

    float Red() const { return FColor.X; }
    float Green() const { return FColor.Y; }
    float Blue() const { return FColor.Z; }
    float Alpha() const { return FColor.W; }
    /// Each setter stores and signals only when the value compares unequal to the stored one.
    void SetRed(float AValue) { SetComponent(0, AValue); }
    void SetGreen(float AValue) { SetComponent(1, AValue); }
    void SetBlue(float AValue) { SetComponent(2, AValue); }
    void SetAlpha(float AValue) { SetComponent(3, AValue); }

    /// The stored "Color" payload: red, green, blue, alpha as little-endian IEEE float32, 16 bytes.
    std::vector<uint8_t> ColorData() const;
    /// Copies a stored payload byte for byte over the colour, without notification: a shorter
    /// payload replaces only the leading bytes, bytes past the sixteenth are ignored.
    void ReadColorData(const std::vector<uint8_t>& AData);

    VORLGL_PROPERTIES

private:
    void SetComponent(int AIndex, float AValue);

    TFloat4 FColor;
};

} // namespace vorlgl
