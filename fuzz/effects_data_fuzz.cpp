// Fuzzes the reader of stored "EffectsData" and "BehavioursData": any bytes either read into items or
// fail with an exception that leaves the collection empty, never out of bounds and never leaking; a
// collection that reads is written back in a canonical form that reads back to the same bytes, and
// freeing the node unbinds every effect from its manager.

#include "base/component.h"
#include "base/exceptions.h"
#include "effects/effects_module.h"
#include "effects/fire_fx.h"
#include "effects/thor_fx.h"
#include "scene/scene_object.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace vorlgl;

namespace {

struct TManagers {
    TComponent Form{nullptr};
    TGLFireFXManager* Fire = new TGLFireFXManager(&Form);
    TGLThorFXManager* Thor = new TGLThorFXManager(&Form);
    TManagers() {
        Fire->SetName("GLFireFXManager1");
        Thor->SetName("GLThorFXManager1");
    }
};

// Reads AData into ACollection; true when it read, false when it was refused (and left empty).
bool ReadInto(TGLNodeCollection& ACollection, const std::vector<uint8_t>& AData) {
    try {
        ACollection.ReadItemsData(AData);
        return true;
    } catch (const Exception&) {
        // EReadError, EAssertionFailed and EListError are the refusals the reader may raise.
        if (ACollection.Count() != 0)
            std::abort();
        return false;
    }
}

void Check(TGLNodeCollection& ACollection, const std::vector<uint8_t>& AData) {
    if (!ReadInto(ACollection, AData))
        return;
    ACollection.FinishLoading();
    const std::vector<uint8_t> written = ACollection.WriteItemsData();
    if (!ReadInto(ACollection, written))
        std::abort();
    ACollection.FinishLoading();
    if (ACollection.WriteItemsData() != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    InitializeEffects();
    static TManagers* managers = new TManagers;
    const std::vector<uint8_t> data(AData, AData + ASize);
    {
        TGLBaseSceneObject node(nullptr);
        Check(*node.Effects(), data);
        Check(*node.Behaviours(), data);
    }
    if (!managers->Fire->AttachedEffects().empty() || !managers->Thor->AttachedEffects().empty())
        std::abort();
    return 0;
}
