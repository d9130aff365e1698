// Fuzzes the scene description reader with fake components of every property kind and with the
// engine's own classes, read through the same property tables the program uses: any text is either
// read completely or refused with EReadError, and a refusal leaves no component behind.

#include "base/exceptions.h"
#include "effects/effects_module.h"
#include "objects/objects_module.h"
#include "scene/scene.h"
#include "stream/text_reader.h"
#include "stream_fakes.h"
#include "timing/cadencer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace vorlgl;
using namespace vorlgl::fakes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const TClassRegistry registry = [] {
        TClassRegistry r = MakeFakeRegistry();
        RegisterSceneClasses(r);
        RegisterTimingClasses(r);
        RegisterObjectClasses(r);
        RegisterEffectClasses(r);
        return r;
    }();
    GLog.clear();
    TFakeForm form;
    bool read = false;
    try {
        ReadComponentText(&form, std::string_view(reinterpret_cast<const char*>(AData), ASize), registry);
        read = true;
    } catch (const EReadError&) {
    } catch (const EOSError&) {
        // A fake node asked to fail in its Loaded.
    }
    if (!read && form.ComponentCount() != 0)
        std::abort();
    for (int i = 0; read && i < form.ComponentCount(); ++i) {
        TComponent* c = form.Components(i);
        if (c->ComponentState().Contains(TComponentStateItem::csLoading))
            std::abort();
        if (auto* node = dynamic_cast<TFakeNode*>(c); node && node->OnProgress)
            node->OnProgress(node);
    }
    return 0;
}
