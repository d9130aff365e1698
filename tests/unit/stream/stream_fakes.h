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

enum class TFakeMode { fmOff, fmSlow, fmFast };
enum class TFakeOption { foBlend, foCull, foFog };

/// Innermost property object: Material.Texture.Data (binary) and .Disabled (boolean).
class TFakeTexture : public TPersistent {
public:
    VORLGL_CLASS_NAME(TFakeTexture)
    std::vector<uint8_t> Data;
    bool Disabled = true;

    bool ReadProperty(const std::string& AName, TPropertyReader& AReader) override {
        if (AName == "Data")
            Data = AReader.ReadBinary();
        else if (AName == "Disabled")
            Disabled = AReader.ReadBoolean();
        else
            return false;
        return true;
    }
};

/// Middle property object: Material.Shininess and Material.Texture.
class TFakeMaterial : public TPersistent {
public:
    VORLGL_CLASS_NAME(TFakeMaterial)
    int64_t Shininess = 0;
    TFakeTexture Texture;

    bool ReadProperty(const std::string& AName, TPropertyReader& AReader) override {
        if (AName != "Shininess")
            return false;
        Shininess = AReader.ReadInteger();
        return true;
    }
    TPersistent* PublishedObject(const std::string& AName) override {
        return AName == "Texture" ? &Texture : nullptr;
    }
};

/// A node with a property of every kind; nodes nest like scene nodes and free their children.
class TFakeNode : public TComponent {
public:
    explicit TFakeNode(TComponent* AOwner) : TComponent(AOwner) {}
    ~TFakeNode() override {
        GLog.push_back("freed " + Name());
        // Like a scene node: children go with their parent, and a child leaves its parent's list.
        while (!FChildren.empty())
            delete FChildren.back();
        if (FParent)
            FParent->FChildren.erase(std::find(FParent->FChildren.begin(), FParent->FChildren.end(), this));
    }
    VORLGL_CLASS_NAME(TFakeNode)

    int32_t Count = 0;
    float Scale = 0;
    double Radius = 0;
    TFakeMode Mode = TFakeMode::fmOff;
    TSet<TFakeOption> Options;
    std::string Caption;
    std::vector<uint8_t> Coordinates = std::vector<uint8_t>(16, 0);
    std::vector<std::string> Payload; // "EffectsData"-like tagged strings
    bool Visible = true;
    bool FailOnLoad = false;
    TFakeMaterial Material;
    TFakeNode* Target = nullptr;
    TComponent* Link = nullptr;
    TNotifyEvent OnProgress;
    bool LoadingWhileRead = false;    // csLoading was set when a property was read
    std::string TargetAtLoaded = "-"; // the target's name as Loaded saw it

    TFakeNode* Parent() const { return FParent; }
    const std::vector<TFakeNode*>& Children() const { return FChildren; }

    bool ReadProperty(const std::string& AName, TPropertyReader& AReader) override {
        LoadingWhileRead = ComponentState().Contains(TComponentStateItem::csLoading);
        if (AName == "Count") {
            const int64_t v = AReader.ReadInteger();
            if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
                AReader.Error("integer out of range");
            Count = static_cast<int32_t>(v);
        } else if (AName == "Scale") {
            Scale = static_cast<float>(AReader.ReadFloat());
        } else if (AName == "Radius") {
            Radius = AReader.ReadFloat();
        } else if (AName == "Mode") {
            Mode = ReadEnum<TFakeMode>(
                AReader,
                {{"fmOff", TFakeMode::fmOff}, {"fmSlow", TFakeMode::fmSlow}, {"fmFast", TFakeMode::fmFast}});
        } else if (AName == "Options") {
            Options = {};
            for (const std::string& e : AReader.ReadSet()) {
                if (e == "foBlend")
                    Options.Include(TFakeOption::foBlend);
                else if (e == "foCull")
                    Options.Include(TFakeOption::foCull);
                else if (e == "foFog")
                    Options.Include(TFakeOption::foFog);
                else
                    AReader.Error("unknown set element '" + e + "'");
            }
        } else if (AName == "Caption") {
            Caption = AReader.ReadString();
        } else if (AName == "Coordinates") {
            std::vector<uint8_t> bytes = AReader.ReadBinary();
            if (bytes.size() != 16)
                AReader.Error("expected 16 bytes, found " + std::to_string(bytes.size()));
            Coordinates = std::move(bytes);
        } else if (AName == "Payload") {
            const std::vector<uint8_t> bytes = AReader.ReadBinary();
            TValueReader values(bytes);
            const int32_t count = values.ReadInteger();
            Payload.clear();
            for (int32_t i = 0; i < count; ++i)
                Payload.push_back(values.ReadString());
        } else if (AName == "Visible") {
            Visible = AReader.ReadBoolean();
        } else if (AName == "FailOnLoad") {
            FailOnLoad = AReader.ReadBoolean();
        } else if (AName == "Target") {
            AReader.ReadReference([this](TComponent* AComponent) {
                auto* node = dynamic_cast<TFakeNode*>(AComponent);
                if (AComponent && !node)
                    throw EInvalidCast("'" + AComponent->Name() + "' is not a TFakeNode");
                Target = node;
                FreeNotification(node);
            });
        } else if (AName == "Link") {
            AReader.ReadReference([this](TComponent* AComponent) { Link = AComponent; });
        } else if (AName == "OnProgress") {
            OnProgress = ReadEvent<TNotifyEvent>(AReader);
        } else {
            return false;
        }
        return true;
    }
    TPersistent* PublishedObject(const std::string& AName) override {
        return AName == "Material" ? &Material : nullptr;
    }
    bool AcceptStreamedChild(TComponent* AChild) override {
        auto* node = dynamic_cast<TFakeNode*>(AChild);
        if (!node)
            return false;
        node->FParent = this;
        FChildren.push_back(node);
        return true;
    }
    void Loaded() override {
        TComponent::Loaded();
        TargetAtLoaded = Target ? Target->Name() : "";
        GLog.push_back("loaded " + Name());
        if (FailOnLoad)
            throw EOSError("cannot start " + Name());
    }

protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override {
        if (AOperation == TOperation::opRemove && AComponent == Target)
            Target = nullptr;
        if (AOperation == TOperation::opRemove && AComponent == Link)
            Link = nullptr;
        TComponent::Notification(AComponent, AOperation);
    }

private:
    TFakeNode* FParent = nullptr;
    std::vector<TFakeNode*> FChildren;
};

/// A component that holds no children of its own (like a timer).
class TFakeTimer : public TComponent {
public:
    explicit TFakeTimer(TComponent* AOwner) : TComponent(AOwner) {}
    ~TFakeTimer() override { GLog.push_back("freed " + Name()); }
    VORLGL_CLASS_NAME(TFakeTimer)
    int64_t Interval = 1000;

    bool ReadProperty(const std::string& AName, TPropertyReader& AReader) override {
        if (AName != "Interval")
            return false;
        Interval = AReader.ReadInteger();
        return true;
    }
    void Loaded() override {
        TComponent::Loaded();
        GLog.push_back("loaded " + Name());
    }
};

/// The root: exists before its description is read and publishes the handlers events name.
class TFakeForm : public TComponent {
public:
    TFakeForm() : TComponent(nullptr) {}
    VORLGL_CLASS_NAME(TFakeForm)
    std::string Caption;
    TNotifyEvent OnCreate;
    std::vector<std::string> Calls; // handlers run, with their sender's name

    bool ReadProperty(const std::string& AName, TPropertyReader& AReader) override {
        if (AName == "Caption")
            Caption = AReader.ReadString();
        else if (AName == "OnCreate")
            OnCreate = ReadEvent<TNotifyEvent>(AReader);
        else
            return false;
        return true;
    }
    std::any FindMethod(const std::string& AName) const override {
        auto* self = const_cast<TFakeForm*>(this);
        if (AName == "FormCreate")
            return TNotifyEvent([self](TObject*) { self->Calls.push_back("FormCreate"); });
        if (AName == "NodeProgress")
            return TNotifyEvent([self](TObject* ASender) {
                self->Calls.push_back("NodeProgress " + static_cast<TComponent*>(ASender)->Name());
            });
        if (AName == "WrongSignature")
            return std::function<void(int)>([](int) {});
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

/// A registry holding the fake classes.
inline TClassRegistry MakeFakeRegistry() {
    TClassRegistry registry;
    registry.RegisterComponentClass<TFakeNode>("TFakeNode");
    registry.RegisterComponentClass<TFakeTimer>("TFakeTimer");
    return registry;
}

} // namespace fakes
} // namespace vorlgl
