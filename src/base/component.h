#pragma once
// The small component model every engine object derives from: persistent objects that can be
// assigned, and components with a name, an owner that frees them, loading state and removal notices.

#include "base/property_table.h"
#include "base/small_set.h"

#include <any>
#include <functional>
#include <string>
#include <vector>

namespace vorlgl {

/// Declares the class's own name, as reported by ClassName() (assignment errors, class registries).
#define VORLGL_CLASS_NAME(Name)                                                                              \
    std::string ClassName() const override {                                                                 \
        return #Name;                                                                                        \
    }

class TPropertyReader;

/// Object whose state can be copied from another persistent object, and whose published
/// properties can be read from the scene description.
class TPersistent {
public:
    TPersistent() = default;
    virtual ~TPersistent() = default;
    TPersistent(const TPersistent&) = delete;
    TPersistent& operator=(const TPersistent&) = delete;

    /// The most derived class's name ("TGLCoordinates").
    virtual std::string ClassName() const { return "TPersistent"; }
    /// Copies ASource's state into this object; raises EConvertError when the classes do not match.
    virtual void Assign(TPersistent* ASource);
    /// The object that owns this one for notification and naming purposes; may be null.
    virtual TPersistent* GetOwner() const { return nullptr; }

    /// The stored properties this class publishes; every class with stored properties declares
    /// its table with VORLGL_PROPERTIES.
    virtual const TPropertyTable& Properties() const { return StaticProperties(); }
    /// The table of this class; a class without a table of its own has its base's, so that
    /// `TBase::StaticProperties()` always names the nearest declared one.
    static const TPropertyTable& StaticProperties() { return NoProperties(); }
    /// Reads the published value property AName (one segment, "FocalLength", "Coordinates") from
    /// AReader through the class's table; false when the class publishes no such value property.
    bool ReadProperty(const std::string& AName, TPropertyReader& AReader);
    /// The property object published under AName ("Buffer", "Material", "Position"), or null.
    TPersistent* PublishedObject(const std::string& AName);

protected:
    /// Copies this object's state into ADest; the default raises the assignment error.
    virtual void AssignTo(TPersistent* ADest);
    /// Raises EConvertError "Impossible d'affecter %s à %s" (source class, this class).
    [[noreturn]] void AssignError(TPersistent* ASource);
};

/// Sender type of events.
using TObject = TPersistent;
/// The plain event: something happened to Sender.
using TNotifyEvent = std::function<void(TObject* Sender)>;

enum class TComponentStateItem { csLoading, csReading, csWriting, csDestroying, csDesigning, csUpdating };
using TComponentState = TSet<TComponentStateItem>;

enum class TOperation { opInsert, opRemove };

/// Named object owned by another component, which frees it; tells interested components of its removal.
class TComponent : public TPersistent {
public:
    /// AOwner, when given, takes ownership and frees this component with itself.
    explicit TComponent(TComponent* AOwner);
    /// Sends removal notices, frees owned components last to first, then leaves its owner.
    ~TComponent() override;
    VORLGL_CLASS_NAME(TComponent)

    const std::string& Name() const { return FName; }
    virtual void SetName(const std::string& AName) { FName = AName; }
    TComponent* Owner() const { return FOwner; }
    TPersistent* GetOwner() const override { return FOwner; }

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int AIndex) const { return FComponents.at(static_cast<size_t>(AIndex)); }
    /// The owned component with this name (compared without regard to ASCII case), or null.
    TComponent* FindComponent(const std::string& AName) const;

    /// Takes ownership of AComponent (which leaves any previous owner).
    void InsertComponent(TComponent* AComponent);
    /// Gives up ownership of AComponent without freeing it.
    void RemoveComponent(TComponent* AComponent);
    /// Frees every owned component, last to first.
    void DestroyComponents();

    TComponentState ComponentState() const { return FComponentState; }
    /// Marks the component as being read from a stored description (csLoading, csReading).
    void BeginLoading();
    /// Load completion: runs once after the whole description is read and references are resolved.
    virtual void Loaded();
    /// Marks the component as being destroyed (csDestroying), for itself and its owned components.
    void Destroying();

    /// Asks to be told (through Notification) when AComponent is removed; works both ways.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    /// Takes AChild, just created from an object nested inside this one in the scene description
    /// (named, loading, properties not yet read), as a child in this class's own sense: a scene
    /// node adds it to its children. False when this class cannot hold such a child. The default
    /// accepts the components this one owns (a form's own components) and does nothing else.
    virtual bool AcceptStreamedChild(TComponent* AChild) { return AChild && AChild->Owner() == this; }

    /// The event handler published under AName (a std::function of the event's type), or empty.
    virtual std::any FindMethod(const std::string& AName) const {
        (void)AName;
        return {};
    }

protected:
    /// Told when AComponent is inserted into or removed from the owner, or is freed; forwards to
    /// owned components. Overrides clear their references to a removed component.
    virtual void Notification(TComponent* AComponent, TOperation AOperation);
    void SetComponentState(TComponentState AState) { FComponentState = AState; }

private:
    void RemoveNotification(TComponent* AComponent);

    std::string FName;
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    TComponentState FComponentState;
};

} // namespace vorlgl
