/*
 * Each class here keeps a static table that ties a property name to a kind, an optional default
 * text and a lambda that parses the value and assigns the field. The reader creates objects
 * through the registry, hands nested ones to AcceptStreamedChild, fills them through the tables,
 * resolves references once the text is read and then runs Loaded. Destructors, Loaded and the
 * form's handlers leave a trace in GLog or Calls, from which tests check the order of events. GLog
 * is one list for the whole program, so a test that inspects it has to clear it first.
 */
#pragma once
// Small component classes that publish one property of every kind the scene description stores;
// shared by the reader's unit tests and its fuzz target.

#include "base/exceptions.h"
#include "base/property_reader.h"
#include "base/tagged_values.h"
#include "stream/class_registry.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vorlgl {
namespace fakes {

/// What the fakes did, in order ("loaded Node1", "freed Node1", "create Form1").
inline std::vector<std::string> GLog;

// The text names these values by identifier, so a new enumerator also needs a pair in the "Mode"
// entry of the node's table, or the reader refuses it as an unknown value.
enum class TFakeMode { fmOff, fmSlow, fmFast };
// The "Options" entry compares these names one by one, so a new enumerator needs a branch there
// too.
enum class TFakeOption { foBlend, foCull, foFog };

/// Innermost property object: Material.Texture.Data (binary) and .Disabled (boolean).
class TFakeTexture : public TPersistent {
public:
    VORLGL_CLASS_NAME(TFakeTexture)
    std::vector<uint8_t> Data;
    // Starts true to agree with the "True" in the table entry, so only a stored False shows that
    // the property was read.
    bool Disabled = true;

    // Declares StaticProperties, which is defined further down, after all the classes are
    // complete.
    VORLGL_PROPERTIES
};

/// Middle property object: Material.Shininess and Material.Texture.
class TFakeMaterial : public TPersistent {
public:
    VORLGL_CLASS_NAME(TFakeMaterial)
    int64_t Shininess = 0;
    // Held by value, so the address that the "Texture" entry hands out stays valid as long as the
    // material exists.
    TFakeTexture Texture;

    VORLGL_PROPERTIES
};

/// A node with a property of every kind; nodes nest like scene nodes and free their children.
class TFakeNode : public TComponent {
public:
    // The owner is not the parent: a nested node is still owned by the root, while FParent is set
    // later by AcceptStreamedChild.
    explicit TFakeNode(TComponent* AOwner) : TComponent(AOwner) {}
    ~TFakeNode() override {
        // Logged before the children go, so deleting a parent directly gives "freed A" and then
        // "freed B" for a child B. The loop below ends because each deleted child erases itself
        // from FChildren in its own destructor.
        GLog.push_back("freed " + Name());
        // Like a scene node: children go with their parent, and a child leaves its parent's list.
        while (!FChildren.empty())
            delete FChildren.back();
        // The search finds this node because AcceptStreamedChild sets FParent and fills the
        // parent's list together. Without the erase, the parent's loop would delete the same child
        // again.
        if (FParent)
            FParent->FChildren.erase(std::find(FParent->FChildren.begin(), FParent->FChildren.end(), this));
    }
    VORLGL_CLASS_NAME(TFakeNode)

    int32_t Count = 0;
    // Single precision on purpose: 0.001 is kept as the nearest float32, while Radius keeps the
    // full double.
    float Scale = 0;
    double Radius = 0;
    TFakeMode Mode = TFakeMode::fmOff;
    TSet<TFakeOption> Options;
    std::string Caption;
    // Sixteen bytes from the start, and the "Coordinates" entry refuses any other length, so
    // reading keeps the size at 16.
    std::vector<uint8_t> Coordinates = std::vector<uint8_t>(16, 0);
    std::vector<std::string> Payload; // "EffectsData"-like tagged strings
    bool Visible = true;
    // Lets a description make Loaded throw, which is a failure that comes after all the text has
    // been read without error.
    bool FailOnLoad = false;
    TFakeMaterial Material;
    // Not owned. Notification sets it back to null when the node it points to is removed.
    TFakeNode* Target = nullptr;
    // Takes a component of any class, the root included, where Target takes only a TFakeNode.
    TComponent* Link = nullptr;
    TNotifyEvent OnProgress;
    bool LoadingWhileRead = false;    // csLoading was set when a property was read
    // The initial "-" means that Loaded has not run; an empty string means that it ran and found
    // no target.
    std::string TargetAtLoaded = "-"; // the target's name as Loaded saw it

    // Null for a node placed directly under the form, since only another TFakeNode sets the
    // parent.
    TFakeNode* Parent() const { return FParent; }
    const std::vector<TFakeNode*>& Children() const { return FChildren; }

    VORLGL_PROPERTIES
    bool AcceptStreamedChild(TComponent* AChild) override {
        // The class is checked before anything changes, so a refused child such as a TFakeTimer
        // leaves both objects as they were.
        auto* node = dynamic_cast<TFakeNode*>(AChild);
        if (!node)
            return false;
        // The two links are set as a pair, and the destructor relies on that: a node with a parent
        // has to be in that parent's list.
        node->FParent = this;
        FChildren.push_back(node);
        return true;
    }
    void Loaded() override {
        TComponent::Loaded();
        // Keeps what the reference pointed to at this moment, so a test can tell whether
        // references were resolved before Loaded ran.
        TargetAtLoaded = Target ? Target->Name() : "";
        GLog.push_back("loaded " + Name());
        // Thrown after the log entry, so a node that fails still shows up as "loaded B".
        if (FailOnLoad)
            throw EOSError("cannot start " + Name());
    }

protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override {
        // Target and Link are tested separately because both may point to the same component, and
        // then both have to be cleared.
        if (AOperation == TOperation::opRemove && AComponent == Target)
            Target = nullptr;
        if (AOperation == TOperation::opRemove && AComponent == Link)
            Link = nullptr;
        TComponent::Notification(AComponent, AOperation);
    }

private:
    // Not owned, and null until a parent accepts this node.
    TFakeNode* FParent = nullptr;
    // In the order in which the children were accepted. The destructor deletes whatever is still
    // listed.
    std::vector<TFakeNode*> FChildren;
};

/// A component that holds no children of its own (like a timer).
class TFakeTimer : public TComponent {
public:
    explicit TFakeTimer(TComponent* AOwner) : TComponent(AOwner) {}
    ~TFakeTimer() override { GLog.push_back("freed " + Name()); }
    VORLGL_CLASS_NAME(TFakeTimer)
    int64_t Interval = 1000;

    VORLGL_PROPERTIES
    void Loaded() override {
        TComponent::Loaded();
        GLog.push_back("loaded " + Name());
    }
};

/// The root: exists before its description is read and publishes the handlers events name.
class TFakeForm : public TComponent {
public:
    // The root has no owner, so whoever creates it must keep it alive and free it. Its name comes
    // from the first line of the description.
    TFakeForm() : TComponent(nullptr) {}
    VORLGL_CLASS_NAME(TFakeForm)
    std::string Caption;
    // Filled while the text is read but called only at the end of Loaded, when the components
    // below the form are complete.
    TNotifyEvent OnCreate;
    std::vector<std::string> Calls; // handlers run, with their sender's name

    VORLGL_PROPERTIES
    std::any FindMethod(const std::string& AName) const override {
        // The lookup is const, yet the handlers add to Calls, hence the cast. They keep a bare
        // pointer to the form and must not be called after it is gone.
        auto* self = const_cast<TFakeForm*>(this);
        if (AName == "FormCreate")
            return TNotifyEvent([self](TObject*) { self->Calls.push_back("FormCreate"); });
        if (AName == "NodeProgress")
            return TNotifyEvent([self](TObject* ASender) {
                // Needs a sender that is a TComponent, because the cast is not checked at run
                // time.
                self->Calls.push_back("NodeProgress " + static_cast<TComponent*>(ASender)->Name());
            });
        // Returns a callable of another type, so that an event property finds the method but has
        // to refuse it for its signature.
        if (AName == "WrongSignature")
            return std::function<void(int)>([](int) {});
        // An empty result stands for "no such method", which the reader reports as an unknown
        // method.
        return {};
    }
    void Loaded() override {
        TComponent::Loaded();
        GLog.push_back("loaded " + Name());
        // A form's creation handler runs once everything is loaded.
        if (OnCreate)
            OnCreate(this);
    }
};

// ---- The fakes' stored properties ----

inline const TPropertyTable& TFakeTexture::StaticProperties() {
    // Built on the first call and then shared by all instances. The empty first list means that no
    // base class table is searched, unlike the component tables, which name TComponent's there.
    static const TPropertyTable table({}, {Property("Data", TPropertyKind::Binary, nullptr,
                                                    [](TPersistent& AObject, TPropertyReader& AReader) {
                                                        // Binary data of any length is taken here, unlike
                                                        // the node's Coordinates.
                                                        As<TFakeTexture>(AObject).Data = AReader.ReadBinary();
                                                    }),
                                           Property("Disabled", TPropertyKind::Boolean, "True",
                                                    [](TPersistent& AObject, TPropertyReader& AReader) {
                                                        As<TFakeTexture>(AObject).Disabled =
                                                            AReader.ReadBoolean();
                                                    })});
    return table;
}

inline const TPropertyTable& TFakeMaterial::StaticProperties() {
    static const TPropertyTable table(
        {}, {Property("Shininess", TPropertyKind::Integer, "0",
                      [](TPersistent& AObject, TPropertyReader& AReader) {
                          As<TFakeMaterial>(AObject).Shininess = AReader.ReadInteger();
                      }),
             ObjectProperty("Texture", [](TPersistent& AObject) -> TPersistent* {
                 // Hands out the nested object instead of reading a value. For
                 // Material.Texture.Data the node's table yields the material, this entry yields
                 // the texture, and the texture's table reads the bytes.
                 return &As<TFakeMaterial>(AObject).Texture;
             })});
    return table;
}

// The node notes whether it was loading when a property of its own was read.
inline TFakeNode& Reading(TPersistent& AObject) {
    // Called before the value is parsed, so the state is recorded even if the parsing fails.
    // Material does not come through here, so its nested properties leave the flag alone.
    auto& node = As<TFakeNode>(AObject);
    node.LoadingWhileRead = node.ComponentState().Contains(TComponentStateItem::csLoading);
    return node;
}

inline const TPropertyTable& TFakeNode::StaticProperties() {
    // Listing TComponent's table first lets the properties published there be read on a node too.
    static const TPropertyTable table(
        {&TComponent::StaticProperties()},
        {Property("Count", TPropertyKind::Integer, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      TFakeNode& node = Reading(AObject);
                      const int64_t v = AReader.ReadInteger();
                      // Checked in 64 bits before narrowing: 4294967296 is 2^32 and would
                      // otherwise end up as 0. The assignment below relies on Error throwing.
                      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
                          AReader.Error("integer out of range");
                      node.Count = static_cast<int32_t>(v);
                  }),
         Property("Scale", TPropertyKind::Float, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      Reading(AObject).Scale = ReadSingle(AReader);
                  }),
         Property("Radius", TPropertyKind::Float, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      Reading(AObject).Radius = AReader.ReadFloat();
                  }),
         Property("Mode", TPropertyKind::Enum, "fmOff",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      Reading(AObject).Mode = ReadEnum<TFakeMode>(AReader, {{"fmOff", TFakeMode::fmOff},
                                                                            {"fmSlow", TFakeMode::fmSlow},
                                                                            {"fmFast", TFakeMode::fmFast}});
                  }),
         Property("Options", TPropertyKind::Set, "[]",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      TFakeNode& node = Reading(AObject);
                      // Emptied first, so a stored set replaces the old one and "[]" leaves no
                      // option set.
                      node.Options = {};
                      for (const std::string& e : AReader.ReadSet()) {
                          if (e == "foBlend")
                              node.Options.Include(TFakeOption::foBlend);
                          else if (e == "foCull")
                              node.Options.Include(TFakeOption::foCull);
                          else if (e == "foFog")
                              node.Options.Include(TFakeOption::foFog);
                          else
                              AReader.Error("unknown set element '" + e + "'");
                      }
                  }),
         Property("Caption", TPropertyKind::String, "''",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      Reading(AObject).Caption = AReader.ReadString();
                  }),
         Property("Coordinates", TPropertyKind::Binary, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      TFakeNode& node = Reading(AObject);
                      // Read into a local, so data of the wrong length leaves the node's bytes
                      // untouched.
                      std::vector<uint8_t> bytes = AReader.ReadBinary();
                      if (bytes.size() != 16)
                          AReader.Error("expected 16 bytes, found " + std::to_string(bytes.size()));
                      node.Coordinates = std::move(bytes);
                  }),
         Property("Payload", TPropertyKind::Binary, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      TFakeNode& node = Reading(AObject);
                      const std::vector<uint8_t> bytes = AReader.ReadBinary();
                      TValueReader values(bytes);
                      // The count comes first and decides how many strings are read; zero or a
                      // negative count leaves Payload empty. A string that runs past the end of
                      // the data throws from the value reader.
                      const int32_t count = values.ReadInteger();
                      node.Payload.clear();
                      for (int32_t i = 0; i < count; ++i)
                          node.Payload.push_back(values.ReadString());
                  }),
         Property("Visible", TPropertyKind::Boolean, "True",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      Reading(AObject).Visible = AReader.ReadBoolean();
                  }),
         Property("FailOnLoad", TPropertyKind::Boolean, "False",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      Reading(AObject).FailOnLoad = AReader.ReadBoolean();
                  }),
         Property("Target", TPropertyKind::Reference, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      TFakeNode& self = Reading(AObject);
                      // The name may belong to a component that does not exist yet, so the
                      // assignment is left to a callback that runs after reading. Capturing self
                      // by reference outlives this call because it refers to the node, not to a
                      // local.
                      AReader.ReadReference([&self](TComponent* AComponent) {
                          auto* node = dynamic_cast<TFakeNode*>(AComponent);
                          // A nil reference arrives as null and is allowed; it clears Target. A
                          // component of another class throws, and the reader adds the line and
                          // the property to the message.
                          if (AComponent && !node)
                              throw EInvalidCast("'" + AComponent->Name() + "' is not a TFakeNode");
                          self.Target = node;
                          // Ties the two components together, so that Notification hears of the
                          // node's removal and can clear Target.
                          self.FreeNotification(node);
                      });
                  }),
         Property("Link", TPropertyKind::Reference, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      TFakeNode& self = Reading(AObject);
                      // No cast is needed, because Link accepts any component.
                      AReader.ReadReference([&self](TComponent* AComponent) { self.Link = AComponent; });
                  }),
         Property("OnProgress", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      // The name is looked up with FindMethod on the root, not on the node that
                      // holds the event.
                      Reading(AObject).OnProgress = ReadEvent<TNotifyEvent>(AReader);
                  }),
         ObjectProperty("Material", [](TPersistent& AObject) -> TPersistent* {
             return &As<TFakeNode>(AObject).Material;
         })});
    return table;
}

inline const TPropertyTable& TFakeTimer::StaticProperties() {
    static const TPropertyTable table({&TComponent::StaticProperties()},
                                      {Property("Interval", TPropertyKind::Integer, "1000",
                                                [](TPersistent& AObject, TPropertyReader& AReader) {
                                                    // The field is 64 bits wide like the value read, so
                                                    // no range check is needed, unlike for Count.
                                                    As<TFakeTimer>(AObject).Interval = AReader.ReadInteger();
                                                })});
    return table;
}

inline const TPropertyTable& TFakeForm::StaticProperties() {
    static const TPropertyTable table({&TComponent::StaticProperties()},
                                      {Property("Caption", TPropertyKind::String, "''",
                                                [](TPersistent& AObject, TPropertyReader& AReader) {
                                                    As<TFakeForm>(AObject).Caption = AReader.ReadString();
                                                }),
                                       Property("OnCreate", TPropertyKind::Event, nullptr,
                                                [](TPersistent& AObject, TPropertyReader& AReader) {
                                                    As<TFakeForm>(AObject).OnCreate =
                                                        ReadEvent<TNotifyEvent>(AReader);
                                                })});
    return table;
}

/// A registry holding the fake classes.
inline TClassRegistry MakeFakeRegistry() {
    // A new registry for each caller, so tests do not share registrations. TFakeForm is left out
    // because the root already exists when reading starts.
    TClassRegistry registry;
    registry.RegisterComponentClass<TFakeNode>("TFakeNode");
    registry.RegisterComponentClass<TFakeTimer>("TFakeTimer");
    return registry;
}

} // namespace fakes
} // namespace vorlgl
