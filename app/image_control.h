#pragma once
// The window's image control: never seen (the viewer covers it), it only keeps a picture.

#include "base/component.h"
#include "texture/picture.h"

namespace vorlgl {

/// Image control holding one picture; its position and size are kept for the scene description only.
class TImage : public TComponent {
public:
    explicit TImage(TComponent* AOwner) : TComponent(AOwner) {}
    VORLGL_CLASS_NAME(TImage)

    TPicture& Picture() { return FPicture; }
    VORLGL_PROPERTIES

private:
    TPicture FPicture;
    int FLeft = 0, FTop = 0, FWidth = 105, FHeight = 105;
    bool FIncrementalDisplay = false;
};

} // namespace vorlgl
