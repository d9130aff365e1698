#include "gl/context.h"

#include "base/application.h"
#include "base/exceptions.h"
#include "gl/context_handles.h"
#include "gl/gl_api.h"

#include <algorithm>
#include <exception>

namespace vorlgl {

namespace {

// One pointer per thread, because OpenGL keeps one current context per thread. It is set when a
// context's depth leaves 0 and cleared when the depth returns to 0.
thread_local TGLContext* GCurrentContext = nullptr;

struct TContextClassEntry {
    std::string Name;
    TGLContextClass Make;
};

// The order of the entries matters: NewContext takes the first one.
std::vector<TContextClassEntry>& ContextClasses() {
    static std::vector<TContextClassEntry> classes;
    return classes;
}

/// The contexts holding a native context, in creation order, and the last share group handed out.
struct TNativeContextRecord {
    std::vector<TGLContext*> Live;
    int LastShareGroup = 0;
};

TNativeContextRecord& NativeRecord() {
    // Never freed: a context may be destroyed during the program's exit, after any static object.
    static auto* record = new TNativeContextRecord;
    return *record;
}

TGLContextManager* GManager = nullptr;
// Once set, GLContextManager makes no new manager, so a context constructed late in the program's
// exit cannot bring one back.
bool GManagerShutDown = false;

/// Ends the context module with the program: the manager goes now, or with the last context.
struct TContextModuleFinalizer {
    ~TContextModuleFinalizer() {
        if (GManager)
            GManager->ShutDown();
    }
} GFinalizer;

/// Takes the context that is current on this thread off it, all its activations at once, and puts it
/// back with the same depth: a context activated several times stays consistent for its callers.
class TSuspendedContext {
public:
    // A context active at depth 2 is deactivated twice and FDepth becomes 2, so Restore activates
    // it twice. If no context is current, or AExcept is, FContext stays null and Restore has
    // nothing to do.
    explicit TSuspendedContext(TGLContext* AExcept) {
        TGLContext* current = CurrentContext();
        if (current && current != AExcept) {
            FContext = current;
            while (FContext->ActivationDepth() > 0) {
                FContext->DeactivateContext();
                ++FDepth;
            }
        }
    }
    // No destructor does this, so the owner of the object must call it on each way out.
    void Restore() {
        for (; FDepth > 0; --FDepth)
            FContext->ActivateContext();
        FContext = nullptr;
    }
    TGLContext* Context() const { return FContext; }

private:
    TGLContext* FContext = nullptr;
    int FDepth = 0;
};

} // namespace

TGLContext* CurrentContext() {
    return GCurrentContext;
}

TGLContextManager* GLContextManager() {
    // After shutdown this returns the old manager while contexts keep it alive, then null, so
    // callers test the result.
    if (!GManager && !GManagerShutDown)
        GManager = new TGLContextManager;
    return GManager;
}

// --- TGLContext --------------------------------------------------------------------------------------

TGLContext::TGLContext() {
    if (TGLContextManager* manager = GLContextManager())
        manager->RegisterContext(this);
}

TGLContext::~TGLContext() {
    // A subclass that owns native resources closes itself in its own destructor; what is left here is
    // only the bookkeeping, which must not throw out of a destructor.
    if (GCurrentContext == this)
        GCurrentContext = nullptr;
    // Even when closing failed: no later context may take this one as its share partner.
    NativeContextReleased();
    for (TGLContextHandle* handle : FAllocatedHandles)
        handle->FOwnerContext = nullptr, handle->FGLName = 0;
    FAllocatedHandles.clear();
    if (GManager) {
        try {
            GManager->UnregisterContext(this);
        } catch (const std::exception&) {
            // Constructed before the manager existed: nothing to undo.
        }
    }
}

// Guards the attribute setters, which throw before storing anything. Only the activation depth
// counts: a context that is created but not active still accepts changes.
void TGLContext::CheckNotActive() const {
    if (FActivationDepth > 0)
        throw EGLContext("Cannot alter an active context");
}

void TGLContext::SetColorBitCount(int32_t AValue) {
    CheckNotActive();
    FColorBitCount = AValue;
}

void TGLContext::SetAlphaBitCount(int32_t AValue) {
    CheckNotActive();
    FAlphaBitCount = AValue;
}

void TGLContext::SetDepthBitCount(int32_t AValue) {
    CheckNotActive();
    FDepthBitCount = AValue;
}

void TGLContext::SetStencilBitCount(int32_t AValue) {
    CheckNotActive();
    FStencilBitCount = AValue;
}

void TGLContext::SetAccumBitCount(int32_t AValue) {
    CheckNotActive();
    FAccumBitCount = AValue;
}

void TGLContext::SetAuxBufferCount(int32_t AValue) {
    CheckNotActive();
    FAuxBufferCount = AValue;
}

void TGLContext::SetAntiAliasingMode(TGLAntiAliasing AValue) {
    CheckNotActive();
    FAntiAliasingMode = AValue;
}

void TGLContext::SetFlags(TContextFlags AValue) {
    CheckNotActive();
    FFlags = AValue;
}

void TGLContext::ContextMadeCurrent(int APixelFormat) {
    // An unchanged pixel format skips the loading. A new format with a new vendor reloads
    // everything; a new format with the same vendor reloads only the WGL part. The context must
    // already be current, since glGetString asks the current one.
    if (APixelFormat != LastPixelFormat) {
        const GLubyte* raw = glGetString(GL_VENDOR);
        const std::string vendor = raw ? reinterpret_cast<const char*>(raw) : "";
        if (vendor != LastVendor) {
            LoadExtensionEntryPoints();
            ReadGLCapabilities();
            LastVendor = vendor;
        } else {
            LoadWglEntryPoints();
            ReadWglCapabilities();
        }
        LastPixelFormat = APixelFormat;
    }
    const TGLAntiAliasing aa = AntiAliasingMode();
    // Sent on each call, even when the format is unchanged, because hints are state of the
    // individual context. The target belongs to the NV extension, hence the test of the extension
    // flags.
    if ((aa == TGLAntiAliasing::aa2xHQ || aa == TGLAntiAliasing::aa4xHQ) && GL_ARB_multisample &&
        GL_NV_multisample_filter_hint)
        glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
}

void TGLContext::CreateOnDevice(TGLDevice* ADevice) {
    if (HasContext())
        throw EGLContext("Context already created");
    FAccelerationKind = TContextAcceleration::accUnknown;
    // The group entry and the native count follow only after this returns, so an exception here
    // leaves both unchanged.
    CreateForDevice(ADevice);
    // A new native context starts from OpenGL's initial state, whatever an earlier one was sent.
    FStateCache = TGLStateCache();
    FSharingGroup.push_back(this);
    if (GManager)
        GManager->NativeContextCreated();
}

std::vector<TGLContext*> TGLContext::NativeContexts() {
    return NativeRecord().Live;
}

void TGLContext::CloseNativeContextsWhere(const std::function<bool(const TGLContext&)>& ADrawsThere) {
    // Last to first, over a copy: each close shortens the list, and a context already gone is skipped.
    const std::vector<TGLContext*> live = NativeRecord().Live;
    for (auto it = live.rbegin(); it != live.rend(); ++it) {
        const std::vector<TGLContext*>& now = NativeRecord().Live;
        if (std::find(now.begin(), now.end(), *it) == now.end() || !ADrawsThere(**it))
            continue;
        try {
            (*it)->CloseContext();
        } catch (const std::exception& e) {
            Application->HandleException(e);
        }
    }
}

TGLContext* TGLContext::FirstSharePartner(const std::function<bool(const TGLContext&)>& AFits) const {
    for (TGLContext* live : NativeRecord().Live)
        if (live != this && AFits(*live))
            return live;
    return nullptr;
}

void TGLContext::NativeContextMade(TGLContext* APartner) {
    TNativeContextRecord& record = NativeRecord();
    FShareGroup = APartner ? APartner->FShareGroup : ++record.LastShareGroup;
    record.Live.push_back(this);
}

void TGLContext::NativeContextReleased() {
    FShareGroup = 0;
    std::vector<TGLContext*>& live = NativeRecord().Live;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void TGLContext::CreateOffscreen(TGLDevice* ADevice, int AWidth, int AHeight) {
    (void)ADevice, (void)AWidth, (void)AHeight;
    throw EGLContext("Off-screen contexts are not available");
}

void TGLContext::ActivateContext() {
    // Only the step from depth 0 to 1 touches the native context; nested calls just count. If
    // MakeCurrent throws, the depth and the current pointer keep their values.
    if (FActivationDepth == 0) {
        if (!HasContext())
            throw EGLContext("Context not created");
        MakeCurrent();
        GCurrentContext = this;
    } else {
        VORLGL_ASSERT_MSG(GCurrentContext == this, "Another context is current");
    }
    ++FActivationDepth;
}

void TGLContext::DeactivateContext() {
    // Checked before anything else: one deactivation too many is a balance error, not a stray context.
    if (FActivationDepth <= 0)
        throw EGLContext("Unbalanced context activations");
    VORLGL_ASSERT_MSG(GCurrentContext == this, "The context is not current");
    --FActivationDepth;
    if (FActivationDepth == 0) {
        // Cleared before the native release, so the context no longer counts as current even if
        // that step throws.
        GCurrentContext = nullptr;
        if (!HasContext())
            throw EGLContext("Context not created");
        ReleaseCurrent();
    }
}

// Each member holds its own copy of the list, so a change made in one copy must be pushed to the
// others.
void TGLContext::PropagateSharingGroup() {
    for (TGLContext* member : FSharingGroup)
        if (member != this)
            member->FSharingGroup = FSharingGroup;
}

void TGLContext::CloseContext() {
    // Activations left standing after another context was made current over them are stale: the
    // native make-current replaced this context long ago, and closing must not trip over them.
    if (FActivationDepth > 0 && GCurrentContext != this)
        FActivationDepth = 0;
    // Deleting names needs this context to be current, so another current context steps aside
    // until the end, or until the activation below fails.
    TSuspendedContext old(this);
    std::exception_ptr failure;
    try {
        ActivateContext();
    } catch (...) {
        old.Restore();
        throw;
    }
    TGLContext* other = nullptr;
    // The first other member inherits the handles: closing A in a group listed as A, B, C hands
    // them to B.
    for (TGLContext* member : FSharingGroup)
        if (member != this) {
            other = member;
            break;
        }
    // Walks from the newest handle to the oldest. With an heir the name stays valid and only the
    // owner changes; without one the name is deleted while this context is still current.
    for (auto it = FAllocatedHandles.rbegin(); it != FAllocatedHandles.rend(); ++it) {
        TGLContextHandle* handle = *it;
        if (other) {
            // The partner shares the objects, so they survive this context.
            other->FAllocatedHandles.push_back(handle);
            handle->FOwnerContext = other;
        } else {
            try {
                handle->DeleteName(handle->FGLName);
            } catch (...) {
                // The context goes anyway, and with it its objects: finish, then report the first failure.
                if (!failure)
                    failure = std::current_exception();
            }
            handle->FGLName = 0;
            handle->FOwnerContext = nullptr;
        }
    }
    FAllocatedHandles.clear();
    if (GManager)
        GManager->NativeContextDestroyed();
    // Removing itself must come before propagating, so that the others receive a list without this
    // context; its own copy is emptied only afterwards.
    FSharingGroup.erase(std::remove(FSharingGroup.begin(), FSharingGroup.end(), this), FSharingGroup.end());
    PropagateSharingGroup();
    FSharingGroup.clear();
    try {
        // Undoes the activation made above together with any the caller holds: closing at depth 2
        // reaches 3 here, and three deactivations bring it to 0 before the native context is
        // released.
        while (FActivationDepth > 0)
            DeactivateContext();
        ReleaseNativeContext();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
        FActivationDepth = 0;
        if (GCurrentContext == this)
            GCurrentContext = nullptr;
    }
    try {
        old.Restore();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    FAccelerationKind = TContextAcceleration::accUnknown;
    if (failure)
        std::rethrow_exception(failure);
}

void TGLContext::ShareListsWith(TGLContext* AOther) {
    if (!HasContext())
        throw EGLContext("Context not created");
    // Native sharing comes first, so if it throws the group lists stay as they were.
    ShareObjectsWith(AOther);
    if (std::find(FSharingGroup.begin(), FSharingGroup.end(), AOther) == FSharingGroup.end()) {
        FSharingGroup.push_back(AOther);
        PropagateSharingGroup();
    }
}

// --- TGLContextManager -------------------------------------------------------------------------------

TGLContext* TGLContextManager::NewContext() {
    if (ContextClasses().empty())
        return nullptr;
    TGLContext* context = ContextClasses().front().Make();
    context->SetContextManager(this);
    return context;
}

void TGLContextManager::RegisterContext(TGLContext* AContext) {
    std::lock_guard<std::mutex> guard(FLock);
    if (std::find(FContexts.begin(), FContexts.end(), AContext) != FContexts.end())
        throw EGLContext("Invalid context registration");
    FContexts.push_back(AContext);
}

void TGLContextManager::UnregisterContext(TGLContext* AContext) {
    bool freeNow = false;
    {
        std::lock_guard<std::mutex> guard(FLock);
        auto it = std::find(FContexts.begin(), FContexts.end(), AContext);
        if (it == FContexts.end())
            throw EGLContext("Invalid context registration");
        FContexts.erase(it);
        // Decided under the lock but carried out after the block: deleting the manager while the
        // guard is held would destroy a locked mutex.
        freeNow = FShuttingDown && FContexts.empty();
    }
    if (freeNow && GManager == this) {
        GManager = nullptr;
        delete this;
    }
}

int32_t TGLContextManager::ContextCount() const {
    std::lock_guard<std::mutex> guard(FLock);
    return static_cast<int32_t>(FContexts.size());
}

void TGLContextManager::NativeContextCreated() {
    std::lock_guard<std::mutex> guard(FLock);
    ++FNativeCount;
}

void TGLContextManager::NativeContextDestroyed() {
    std::lock_guard<std::mutex> guard(FLock);
    --FNativeCount;
}

// Counts contexts between CreateOnDevice and CloseContext, whereas ContextCount counts registered
// TGLContext objects, whether or not they have a native context.
int32_t TGLContextManager::NativeCount() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FNativeCount;
}

// With contexts left, only the flags are set and UnregisterContext frees the manager later. With
// none left the manager deletes itself here, so the pointer must not be used after the call.
void TGLContextManager::ShutDown() {
    FShuttingDown = true;
    if (this == GManager)
        GManagerShutDown = true;
    if (ContextCount() == 0 && GManager == this) {
        GManager = nullptr;
        delete this;
    }
}

void TGLContextManager::RegisterContextClass(const std::string& AName, TGLContextClass AClass) {
    for (TContextClassEntry& entry : ContextClasses())
        if (entry.Name == AName) {
            // Replaced in place to keep its rank: with A and then B registered, registering A
            // again leaves A first, and NewContext uses its new maker.
            entry.Make = std::move(AClass);
            return;
        }
    ContextClasses().push_back({AName, std::move(AClass)});
}

void TGLContextManager::UnregisterContextClass(const std::string& AName) {
    auto& classes = ContextClasses();
    // An unknown name changes nothing. Removing the first entry makes the next one NewContext's
    // choice.
    classes.erase(std::remove_if(classes.begin(), classes.end(),
                                 [&](const TContextClassEntry& e) { return e.Name == AName; }),
                  classes.end());
}

std::vector<std::string> TGLContextManager::ContextClassNames() {
    std::vector<std::string> names;
    for (const TContextClassEntry& entry : ContextClasses())
        names.push_back(entry.Name);
    return names;
}

} // namespace vorlgl
