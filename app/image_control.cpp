#include "image_control.h"

#include "base/property_reader.h"

namespace vorlgl {

bool TImage::ReadProperty(const std::string& AName, TPropertyReader& AReader) {
    int* bounds[] = {&FLeft, &FTop, &FWidth, &FHeight};
    const char* names[] = {"Left", "Top", "Width", "Height"};
    for (int i = 0; i < 4; ++i)
        if (AName == names[i]) {
            *bounds[i] = static_cast<int>(AReader.ReadInteger());
            return true;
        }
    if (AName == "IncrementalDisplay") {
        FIncrementalDisplay = AReader.ReadBoolean();
        return true;
    }
    return TComponent::ReadProperty(AName, AReader);
}

TPersistent* TImage::PublishedObject(const std::string& AName) {
    return AName == "Picture" ? &FPicture : TComponent::PublishedObject(AName);
}

} // namespace vorlgl
