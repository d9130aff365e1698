/*
 * Passes a change up the chain of owners: each level calls its owner's SignalChange with itself as
 * sender, so the original Sender is dropped. The climb ends quietly at a null owner, or at an
 * object's owner that is not updatable.
 */
#include "base/notification.h"

#include "base/exceptions.h"

namespace vorlgl {

void TGLUpdateAbleObject::SignalChange(TObject* Sender) {
    (void)Sender;
    if (!FOwner)
        return;
    if (auto* object = dynamic_cast<TGLUpdateAbleObject*>(FOwner))
        object->SignalChange(this);
    else if (auto* component = dynamic_cast<TGLUpdateAbleComponent*>(FOwner))
        component->SignalChange(this);
}

void TGLUpdateAbleComponent::SignalChange(TObject* Sender) {
    (void)Sender;
    TComponent* owner = Owner();
    if (!owner)
        return;
    auto* updatable = dynamic_cast<TGLUpdateAbleComponent*>(owner);
    if (!updatable)
        throw EInvalidCast("Transtypage de classe incorrect");
    updatable->SignalChange(this);
}

} // namespace vorlgl
