// Fuzzes the scene description reader with fake components of every property kind: any text is
// either read completely or refused with EReadError, and a refusal leaves no component behind.

#include "base/exceptions.h"
#include "stream/text_reader.h"
#include "stream_fakes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace vorlgl;
using namespace vorlgl::fakes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const TClassRegistry registry = MakeFakeRegistry();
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
