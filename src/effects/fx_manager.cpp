#include "effects/fx_manager.h"

#include "base/exceptions.h"
#include "base/property_reader.h"
#include "timing/cadencer.h"

namespace vorlgl {

TGLBaseFXManager::TGLBaseFXManager(TComponent* AOwner) : TGLCadenceAbleComponent(AOwner) {
    RegisterManager(this);
}

TGLBaseFXManager::~TGLBaseFXManager() {
    UnregisterManager(this);
}

void TGLBaseFXManager::SetCadencer(TGLCadencer* AValue) {
    if (AValue == FCadencer)
        return;
    if (FCadencer)
        FCadencer->RemoveSubscriber(this);
    FCadencer = AValue;
    FCadencerComponent = AValue;
    if (FCadencer)
        FCadencer->AddSubscriber(this);
}

void TGLBaseFXManager::Notification(TComponent* AComponent, TOperation AOperation) {
    // The removed component may be half destroyed: it is compared as a plain component and, while
    // being destroyed, only forgotten (a dying cadencer drops its subscribers itself).
    if (AOperation == TOperation::opRemove && AComponent && AComponent == FCadencerComponent) {
        if (AComponent->ComponentState().Contains(TComponentStateItem::csDestroying)) {
            FCadencer = nullptr;
            FCadencerComponent = nullptr;
        } else {
            SetCadencer(nullptr);
        }
    }
    TGLCadenceAbleComponent::Notification(AComponent, AOperation);
}

const TPropertyTable& TGLBaseFXManager::StaticProperties() {
    // "Cadencer" has its place in each manager's own published order, so the managers' tables list
    // it with ReadCadencer.
    static const TPropertyTable table(
        {&TGLCadenceAbleComponent::StaticProperties(), &DesignTimePositionProperties()}, {});
    return table;
}

void TGLBaseFXManager::ReadCadencer(TPersistent& AObject, TPropertyReader& AReader) {
    TGLBaseFXManager& self = As<TGLBaseFXManager>(AObject);
    // Resolved after the whole description is read, when the reader that asked is gone: the reader
    // places a thrown error at the reference's line.
    AReader.ReadReference([&self](TComponent* AComponent) {
        auto* cadencer = dynamic_cast<TGLCadencer*>(AComponent);
        if (AComponent && !cadencer)
            throw EReadError("'" + AComponent->Name() + "' is not a cadencer");
        self.SetCadencer(cadencer);
    });
}

} // namespace vorlgl
