#pragma once
// The picture container: holds zero or one graphic of a registered kind, loads and saves it by file
// extension, reads and writes its stored "Data" form, and tells its owner of every change.

#include "texture/graphics.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorlgl {

/// A kind of graphic: the class name under which it is stored, the file extensions (lower case, no
/// dot) under which it is loaded, and how to make an empty one.
struct TGraphicKind {
    std::string ClassName;
    std::vector<std::string> Extensions;
    std::function<std::unique_ptr<TGraphic>()> Create;
};

/// Adds a kind; later registrations are found first. "TBitmap" (bmp) and "TJPEGImage" (jpeg, jpg)
/// are registered before anything else.
void RegisterGraphicKind(TGraphicKind AKind);
/// Removes every kind stored under AClassName.
void UnregisterGraphicKind(const std::string& AClassName);
/// The kind stored under exactly AClassName (case counts), most recently registered first; or null.
const TGraphicKind* FindGraphicKindByClassName(const std::string& AClassName);
/// The kind that claims AExtension (without the dot; case does not count), or null.
const TGraphicKind* FindGraphicKindByExtension(const std::string& AExtension);

/// Holds one graphic (or none) and fires OnChange whenever it is loaded, replaced, cleared or
/// modified. Owns its graphic.
class TPicture : public TPersistent {
public:
    TPicture() = default;
    ~TPicture() override;
    VORLGL_CLASS_NAME(TPicture)

    /// The graphic, or null when the picture is empty.
    TGraphic* Graphic() const { return FGraphic.get(); }
    /// Replaces the graphic with a copy of AGraphic (null clears it); fires OnChange.
    void SetGraphic(const TGraphic* AGraphic);
    /// Replaces the graphic with AGraphic, taking ownership (null clears it); fires OnChange.
    void TakeGraphic(std::unique_ptr<TGraphic> AGraphic);
    /// The graphic's size in pixels; 0 when the picture is empty.
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }

    /// Loads a file, the kind chosen by its extension (any case). An extension no kind claims raises
    /// EInvalidGraphic and a file that cannot be read or decoded raises; the graphic is then unchanged.
    void LoadFromFile(const std::string& AFileName);
    /// Saves the graphic to a file in its own format; an empty picture writes nothing.
    void SaveToFile(const std::string& AFileName) const;

    /// Reads the stored "Data": a length byte n, n bytes of class name, then the graphic's stored
    /// form. An unregistered class name gives an empty picture. Raises EInvalidGraphic for data that
    /// does not fit, keeping the previous graphic; otherwise replaces it and fires OnChange.
    void ReadData(const uint8_t* AData, size_t ASize);
    void ReadData(const std::vector<uint8_t>& AData) { ReadData(AData.data(), AData.size()); }
    /// Whether "Data" is stored at all: only when there is a graphic.
    bool HasData() const { return FGraphic != nullptr; }
    /// The stored "Data" read by ReadData (n = 0 alone when there is no graphic).
    std::vector<uint8_t> WriteData() const;

    /// From a TPicture: a copy of its graphic; from a graphic: a copy of it; null clears. Other
    /// sources raise the assignment error.
    void Assign(TPersistent* ASource) override;
    VORLGL_PROPERTIES

    /// Fired after the graphic is loaded, replaced, cleared or modified.
    TNotifyEvent OnChange;

private:
    void Changed();

    std::unique_ptr<TGraphic> FGraphic;
};

} // namespace vorlgl
