#pragma once
// Shared pieces of the effects tests: the stored bytes of the scene's fire effect, a scene node that
// records the change notices it receives, and a helper that reads tagged bytes into a node.

#include "base/exceptions.h"
#include "effects/effects_module.h"
#include "effects/object_effects.h"
#include "scene/scene_object.h"
#include "support/fake_property_reader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorlgl::test {

using Bytes = std::vector<uint8_t>;

/// The tagged string form 06 nn "text" of a short ASCII string.
inline Bytes ShortString(const std::string& AText) {
    Bytes out = {0x06, static_cast<uint8_t>(AText.size())};
    for (const char c : AText)
        out.push_back(static_cast<uint8_t>(c));
    return out;
}

/// The parts joined.
inline Bytes Join(std::initializer_list<Bytes> AParts) {
    Bytes out;
    for (const Bytes& part : AParts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

/// The "EffectsData" of the sphere and the sprite: one TGLBFireFX bound to "GLFireFXManager1".
inline const Bytes kSceneEffectsData = {
    0x02, 0x01, 0x06, 0x0a, 0x54, 0x47, 0x4c, 0x42, 0x46, 0x69, 0x72, 0x65, 0x46, 0x58, 0x02, 0x00, 0x06,
    0x10, 0x47, 0x4c, 0x46, 0x69, 0x72, 0x65, 0x46, 0x58, 0x4d, 0x61, 0x6e, 0x61, 0x67, 0x65, 0x72, 0x31};

/// A scene node that records who signalled it.
class TRecordingNode : public TGLBaseSceneObject {
public:
    explicit TRecordingNode(TComponent* AOwner) : TGLBaseSceneObject(AOwner) { InitializeEffects(); }
    void SignalChange(TObject* Sender) override {
        Signals.push_back(Sender);
        TGLBaseSceneObject::SignalChange(Sender);
    }
    std::vector<TObject*> Signals;
};

/// The node's effects (made on first request).
inline TGLObjectEffects& EffectsOf(TGLBaseSceneObject* ANode) {
    return dynamic_cast<TGLObjectEffects&>(*ANode->Effects());
}

/// The node's behaviours (made on first request).
inline TGLBehaviours& BehavioursOf(TGLBaseSceneObject* ANode) {
    return dynamic_cast<TGLBehaviours&>(*ANode->Behaviours());
}

/// Reads AData into the node's stored binary property AName, as the scene description does.
inline void ReadNodeProperty(TGLBaseSceneObject* ANode, const char* AName, const Bytes& AData) {
    TFakePropertyReader reader;
    reader.Binary = AData;
    if (!ANode->ReadProperty(AName, reader))
        throw EReadError(std::string("no property ") + AName);
}

} // namespace vorlgl::test
