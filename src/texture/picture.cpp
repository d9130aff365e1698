/*
 * Keeps one program-wide list of graphic kinds and a container whose graphic is made through that
 * list. Loading from a file or from stored data looks up a kind, lets it create an empty graphic,
 * fills that graphic and only then hands it to TakeGraphic, so a load that throws leaves the old
 * graphic in place. TakeGraphic also moves the change event along, which is how edits made
 * directly to the held graphic reach the picture's own OnChange. Lookups return pointers into the
 * list, good only until the next registration or removal.
 */
#include "texture/picture.h"

#include "base/exceptions.h"
#include "base/property_reader.h"
#include "texture/bitmap.h"
#include "texture/jpeg_image.h"

#include <algorithm>
#include <cctype>

namespace vorlgl {

namespace {

std::vector<TGraphicKind>& GraphicKinds() {
    // Made on first use, with the built-in kinds first, so no static initialisation order matters.
    static std::vector<TGraphicKind> kinds{
        {"TBitmap", {"bmp"}, [] { return std::unique_ptr<TGraphic>(new TBitmap); }},
        {"TJPEGImage", {"jpeg", "jpg"}, [] { return std::unique_ptr<TGraphic>(new TJPEGImage); }},
    };
    return kinds;
}

std::string LowerCase(std::string AText) {
    std::transform(AText.begin(), AText.end(), AText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return AText;
}

} // namespace

// Extensions are lowered once here, so a lookup needs to lower only the text it is asked for: a
// kind registered with "TGA" is found for "tga" and "Tga" alike.
void RegisterGraphicKind(TGraphicKind AKind) {
    for (std::string& ext : AKind.Extensions)
        ext = LowerCase(ext);
    GraphicKinds().push_back(std::move(AKind));
}

void UnregisterGraphicKind(const std::string& AClassName) {
    std::vector<TGraphicKind>& kinds = GraphicKinds();
    kinds.erase(std::remove_if(kinds.begin(), kinds.end(),
                               [&](const TGraphicKind& AKind) { return AKind.ClassName == AClassName; }),
                kinds.end());
}

const TGraphicKind* FindGraphicKindByClassName(const std::string& AClassName) {
    const std::vector<TGraphicKind>& kinds = GraphicKinds();
    // Walking backwards lets a later kind hide an earlier one of the same name; unregistering by
    // that name removes both.
    for (auto it = kinds.rbegin(); it != kinds.rend(); ++it)
        if (it->ClassName == AClassName)
            return &*it;
    return nullptr;
}

const TGraphicKind* FindGraphicKindByExtension(const std::string& AExtension) {
    const std::string ext = LowerCase(AExtension);
    const std::vector<TGraphicKind>& kinds = GraphicKinds();
    for (auto it = kinds.rbegin(); it != kinds.rend(); ++it)
        if (std::find(it->Extensions.begin(), it->Extensions.end(), ext) != it->Extensions.end())
            return &*it;
    return nullptr;
}

TPicture::~TPicture() {
    // The graphic's change event points back here.
    if (FGraphic)
        FGraphic->OnChange = nullptr;
}

void TPicture::Changed() {
    if (OnChange)
        OnChange(this);
}

void TPicture::TakeGraphic(std::unique_ptr<TGraphic> AGraphic) {
    // The old graphic is detached before it is destroyed, so nothing it does on its way out can
    // call back into this picture.
    if (FGraphic)
        FGraphic->OnChange = nullptr;
    FGraphic = std::move(AGraphic);
    if (FGraphic)
        FGraphic->OnChange = [this](TObject*) { Changed(); };
    Changed();
}

void TPicture::SetGraphic(const TGraphic* AGraphic) {
    // The clone is complete before TakeGraphic lets go of the old graphic, so passing the
    // picture's own graphic works too.
    TakeGraphic(AGraphic ? AGraphic->Clone() : nullptr);
}

void TPicture::LoadFromFile(const std::string& AFileName) {
    // A dot counts only after the last slash: "maps.v2/stone" has its dot at 4 and its slash at 7,
    // so it has no extension, while "maps/stone.BMP" gives "BMP".
    const size_t slash = AFileName.find_last_of('/');
    const size_t dot = AFileName.find_last_of('.');
    const std::string ext = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                                ? ""
                                : AFileName.substr(dot + 1);
    const TGraphicKind* kind = FindGraphicKindByExtension(ext);
    if (!kind)
        throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", ext.c_str()));
    std::unique_ptr<TGraphic> graphic = kind->Create();
    graphic->LoadFromFile(AFileName);
    TakeGraphic(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& AFileName) const {
    if (FGraphic)
        FGraphic->SaveToFile(AFileName);
}

void TPicture::ReadData(const uint8_t* AData, size_t ASize) {
    if (ASize < 1)
        throw EInvalidGraphic("Invalid picture data: no class name length");
    const size_t nameLength = AData[0];
    // This check also keeps the size passed on below from wrapping round. For "TBitmap" the length
    // byte is 7 and the graphic's own data starts at offset 8, so 100 bytes in all leave 92 for
    // it.
    if (nameLength > ASize - 1)
        throw EInvalidGraphic(Format(
            "Invalid picture data: class name of %zu bytes runs past the end of the data", nameLength));
    const std::string className(reinterpret_cast<const char*>(AData + 1), nameLength);
    std::unique_ptr<TGraphic> graphic;
    if (const TGraphicKind* kind = FindGraphicKindByClassName(className)) {
        graphic = kind->Create();
        // A failure here leaves the previous graphic in place; the new one goes with the unwinding.
        graphic->ReadData(AData + 1 + nameLength, ASize - 1 - nameLength);
    }
    TakeGraphic(std::move(graphic));
}

std::vector<uint8_t> TPicture::WriteData() const {
    std::vector<uint8_t> out;
    if (!FGraphic) {
        out.push_back(0);
        return out;
    }
    const std::string name = FGraphic->ClassName();
    // One byte holds the length, so a name is cut at 255 bytes, and out[0] then limits the copy to
    // the same count.
    out.push_back(static_cast<uint8_t>(std::min<size_t>(name.size(), 255)));
    out.insert(out.end(), name.begin(), name.begin() + out[0]);
    FGraphic->WriteData(out);
    return out;
}

void TPicture::Assign(TPersistent* ASource) {
    if (!ASource)
        SetGraphic(nullptr);
    else if (auto* picture = dynamic_cast<TPicture*>(ASource))
        SetGraphic(picture->Graphic());
    else if (auto* graphic = dynamic_cast<TGraphic*>(ASource))
        SetGraphic(graphic);
    else
        TPersistent::Assign(ASource);
}

const TPropertyTable& TPicture::StaticProperties() {
    static const TPropertyTable table(
        {&NoProperties()},
        {Property("Data", TPropertyKind::Binary, nullptr, [](TPersistent& AObject, TPropertyReader& AReader) {
            As<TPicture>(AObject).ReadData(AReader.ReadBinary());
        })});
    return table;
}

} // namespace vorlgl
