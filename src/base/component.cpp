/*
 * Keeps trees of components consistent while they are built, loaded and freed, and gives
 * persistent objects assignment and property lookup by name. Each owner lists its components and
 * each component points back to its owner; InsertComponent and RemoveComponent change both sides.
 * Free-notification links are likewise held by both partners, so whichever dies first can tell the
 * other. The destructor relies on a fixed order: mark, notify partners, free owned components,
 * leave the owner.
 */
#include "base/component.h"

#include "base/exceptions.h"

#include <algorithm>
#include <strings.h>

namespace vorlgl {

// The source does the copying, through its AssignTo. If it has no override that handles this
// class, the default calls back AssignError on the destination, so the message names the source
// first and the destination second.
void TPersistent::Assign(TPersistent* ASource) {
    if (ASource)
        ASource->AssignTo(this);
    else
        AssignError(nullptr);
}

bool TPersistent::ReadProperty(const std::string& AName, TPropertyReader& AReader) {
    const TPropertyInfo* info = Properties().Find(AName);
    // A property published without a value reader, such as an object, counts as not found here;
    // PublishedObject finds that kind.
    if (!info || !info->Read)
        return false;
    info->Read(*this, AReader);
    return true;
}

TPersistent* TPersistent::PublishedObject(const std::string& AName) {
    const TPropertyInfo* info = Properties().Find(AName);
    return info && info->Object ? info->Object(*this) : nullptr;
}

void TPersistent::AssignTo(TPersistent* ADest) {
    ADest->AssignError(this);
}

void TPersistent::AssignError(TPersistent* ASource) {
    const std::string source = ASource ? ASource->ClassName() : std::string("nil");
    throw EConvertError(Format("Impossible d'affecter %s à %s", source.c_str(), ClassName().c_str()));
}

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    Destroying();
    // Notices go out before anything is freed, so partners drop their references first.
    while (!FFreeNotifies.empty()) {
        // Taken from the back afresh each round, and unlinked on both sides before the call, so
        // the loop still ends correctly if the partner's Notification changes these lists.
        TComponent* partner = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        partner->RemoveNotification(this);
        partner->Notification(this, TOperation::opRemove);
    }
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
    // Components without a name hold an empty one, so this lookup would otherwise return the first
    // unnamed component.
    if (AName.empty())
        return nullptr;
    for (TComponent* c : FComponents)
        if (strcasecmp(c->FName.c_str(), AName.c_str()) == 0)
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
    // Leaving the old owner first keeps a component in one list only; in two lists it would be
    // deleted twice.
    if (AComponent->FOwner)
        AComponent->FOwner->RemoveComponent(AComponent);
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
    Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    // Sent while AComponent is still in the list; Notification skips it, so only this component
    // and the siblings hear of it.
    Notification(AComponent, TOperation::opRemove);
    auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it != FComponents.end())
        FComponents.erase(it);
    AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        // Taken out of the list before it is freed: its destructor may still look at its siblings.
        TComponent* last = FComponents.back();
        FComponents.pop_back();
        // Cleared so that the destructor of last does not call RemoveComponent on this owner
        // again.
        last->FOwner = nullptr;
        // When reached from the destructor, this runs TComponent's own version, because the
        // derived part of the object is already gone.
        Notification(last, TOperation::opRemove);
        delete last;
    }
}

void TComponent::BeginLoading() {
    FComponentState.Include(TComponentStateItem::csLoading);
    FComponentState.Include(TComponentStateItem::csReading);
}

// An override must call this one, or the component keeps its loading flags.
void TComponent::Loaded() {
    FComponentState.Exclude(TComponentStateItem::csLoading);
    FComponentState.Exclude(TComponentStateItem::csReading);
}

void TComponent::Destroying() {
    // Stops a subtree already marked by its owner from being walked again when its own destructor
    // runs.
    if (FComponentState.Contains(TComponentStateItem::csDestroying))
        return;
    FComponentState.Include(TComponentStateItem::csDestroying);
    for (TComponent* c : FComponents)
        c->Destroying();
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this)
        return;
    // Each partner is listed once, because RemoveNotification erases a single entry; a duplicate
    // would outlive the partner it points to.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
        FFreeNotifies.push_back(AComponent);
    if (std::find(AComponent->FFreeNotifies.begin(), AComponent->FFreeNotifies.end(), this) ==
        AComponent->FFreeNotifies.end())
        AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    RemoveNotification(AComponent);
    AComponent->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
    auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
    if (it != FFreeNotifies.end())
        FFreeNotifies.erase(it);
}

void TComponent::Notification(TComponent* AComponent, TOperation AOperation) {
    // Cuts the link on both sides, which writes to AComponent too, so it must still exist when a
    // removal is announced.
    if (AOperation == TOperation::opRemove && AComponent)
        RemoveFreeNotification(AComponent);
    // Copy: a notified component may change the list.
    const std::vector<TComponent*> owned = FComponents;
    for (TComponent* c : owned)
        if (c != AComponent)
            c->Notification(AComponent, AOperation);
}

} // namespace vorlgl
