#pragma once
// Rendering contexts: the framebuffer a context asks for, nested activation on the current thread,
// sharing groups, the native share groups every platform's contexts join, the OpenGL objects allocated
// in a context, the cache of its OpenGL state, and the process-wide manager that creates contexts of
// the platform's context class. The native side is left to a platform subclass.

#include "base/small_set.h"
#include "gl/gl_state_cache.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vorlgl {

/// Multisampling a context asks for.
enum class TGLAntiAliasing { aaDefault, aaNone, aa2x, aa2xHQ, aa4x, aa4xHQ };
enum class TContextFlag { cfDoubleBuffer, cfStereo };
using TContextFlags = TSet<TContextFlag>;
/// What the chosen framebuffer configuration offers.
enum class TContextAcceleration { accUnknown, accHardware, accSoftware };

/// The drawable a context is created on; the platform derives its own (an X window for GLX).
class TGLDevice {
public:
    virtual ~TGLDevice() = default;
};

class TGLContextManager;
class TGLContextHandle;

/// A rendering context. Construction registers it with the process-wide manager; a native context
/// exists between CreateOnDevice and CloseContext.
class TGLContext {
public:
    TGLContext();
    /// Closes the native context if there is one, then leaves the manager.
    virtual ~TGLContext();
    TGLContext(const TGLContext&) = delete;
    TGLContext& operator=(const TGLContext&) = delete;
    virtual std::string ClassName() const { return "TGLContext"; }

    // The framebuffer request; it may change only while the context is not active.
    int32_t ColorBitCount() const { return FColorBitCount; }
    void SetColorBitCount(int32_t AValue);
    int32_t AlphaBitCount() const { return FAlphaBitCount; }
    void SetAlphaBitCount(int32_t AValue);
    int32_t DepthBitCount() const { return FDepthBitCount; }
    void SetDepthBitCount(int32_t AValue);
    int32_t StencilBitCount() const { return FStencilBitCount; }
    void SetStencilBitCount(int32_t AValue);
    int32_t AccumBitCount() const { return FAccumBitCount; }
    void SetAccumBitCount(int32_t AValue);
    int32_t AuxBufferCount() const { return FAuxBufferCount; }
    void SetAuxBufferCount(int32_t AValue);
    TGLAntiAliasing AntiAliasingMode() const { return FAntiAliasingMode; }
    void SetAntiAliasingMode(TGLAntiAliasing AValue);
    TContextFlags Flags() const { return FFlags; }
    void SetFlags(TContextFlags AValue);

    /// The manager that made this context (null when constructed directly).
    TGLContextManager* ContextManager() const { return FContextManager; }
    void SetContextManager(TGLContextManager* AManager) { FContextManager = AManager; }
    int32_t ActivationDepth() const { return FActivationDepth; }
    /// Contexts whose display lists and textures this one shares, itself included once created.
    const std::vector<TGLContext*>& SharingGroup() const { return FSharingGroup; }
    /// Handles whose OpenGL object lives in this context (not owned).
    const std::vector<TGLContextHandle*>& AllocatedHandles() const { return FAllocatedHandles; }
    TContextAcceleration AccelerationKind() const { return FAccelerationKind; }
    /// What the engine has sent this context; state is never shared, not even within a sharing group.
    TGLStateCache& StateCache() { return FStateCache; }

    /// Creates the native context on ADevice; raises "Context already created" when one exists.
    void CreateOnDevice(TGLDevice* ADevice);
    /// Makes the context current on this thread, or deepens an activation already in force.
    void ActivateContext();
    /// Undoes one activation; the last one releases the native context from the thread.
    void DeactivateContext();
    bool IsActive() const { return FActivationDepth > 0; }
    /// Hands the allocated objects to a sharing partner (or deletes them), leaves the sharing group and
    /// deletes the native context. The context active before is active again afterwards.
    void CloseContext();
    /// Shares display lists and textures with AOther.
    void ShareListsWith(TGLContext* AOther);

    /// True while a native context exists.
    virtual bool HasContext() const = 0;
    /// Shows the back buffer.
    virtual void Present() = 0;
    /// The native share group: contexts of one group share display lists and textures; 0 without a
    /// native context.
    int ShareGroup() const { return FShareGroup; }
    /// The window the native context draws into, as its platform numbers windows; 0 when none.
    virtual unsigned long NativeDrawable() const { return 0; }

    /// The contexts that hold a native context, in the order those were made.
    static std::vector<TGLContext*> NativeContexts();
    /// Closes, last made first, every context holding a native context for which ADrawsThere holds
    /// (a context must go before the window it draws into); a failure to close one goes to the
    /// application's handler and the others still close.
    static void CloseNativeContextsWhere(const std::function<bool(const TGLContext&)>& ADrawsThere);

protected:
    /// Native make-current; failures raise EGLContext.
    virtual void MakeCurrent() = 0;
    /// Native release of the current context.
    virtual void ReleaseCurrent() = 0;
    virtual void CreateForDevice(TGLDevice* ADevice) = 0;
    /// Off-screen contexts are not offered by default: raises EGLContext.
    virtual void CreateOffscreen(TGLDevice* ADevice, int AWidth, int AHeight);
    virtual void ShareObjectsWith(TGLContext* AOther) = 0;
    /// Deletes the native context; "Delete context failed" when the platform refuses.
    virtual void ReleaseNativeContext() = 0;
    void SetAccelerationKind(TContextAcceleration AValue) { FAccelerationKind = AValue; }
    /// What follows every native make-current: when APixelFormat (the platform's id of the chosen
    /// configuration) is not the one activated last, the driver's entry points and capabilities are
    /// read again (all of them when the vendor changed too); then the high-quality multisample filter
    /// is asked for when the request wants it and the driver has it.
    void ContextMadeCurrent(int APixelFormat);
    /// The partner a new native context shares with: the first context holding a native context,
    /// other than this one, for which AFits holds (native sharing is fixed when a context is made, so
    /// each joins the first live one it can; a group outlives any one member), or null.
    TGLContext* FirstSharePartner(const std::function<bool(const TGLContext&)>& AFits) const;
    /// Records the native context just made: in APartner's share group, or a new group without one.
    void NativeContextMade(TGLContext* APartner);
    /// Forgets the native context (its release; the destructor does it as well). No later context
    /// takes this one as its share partner.
    void NativeContextReleased();

private:
    friend class TGLContextHandle;
    void CheckNotActive() const;
    void PropagateSharingGroup();

    int32_t FColorBitCount = 32;
    int32_t FAlphaBitCount = 0;
    int32_t FDepthBitCount = 0;
    int32_t FStencilBitCount = 0;
    int32_t FAccumBitCount = 0;
    int32_t FAuxBufferCount = 0;
    TGLAntiAliasing FAntiAliasingMode = TGLAntiAliasing::aaDefault;
    TContextFlags FFlags;
    TGLContextManager* FContextManager = nullptr;
    int32_t FActivationDepth = 0;
    std::vector<TGLContext*> FSharingGroup;
    std::vector<TGLContextHandle*> FAllocatedHandles;
    TContextAcceleration FAccelerationKind = TContextAcceleration::accUnknown;
    TGLStateCache FStateCache;
    int FShareGroup = 0;
};

/// The context active on the calling thread, or null.
TGLContext* CurrentContext();

/// Makes contexts of the platform's class.
using TGLContextClass = std::function<TGLContext*()>;

/// Keeps every live context and counts native contexts; one per process.
class TGLContextManager {
public:
    TGLContextManager() = default;
    ~TGLContextManager() = default;
    TGLContextManager(const TGLContextManager&) = delete;
    TGLContextManager& operator=(const TGLContextManager&) = delete;

    /// A new context of the first registered class, or null when no class is registered.
    TGLContext* NewContext();
    /// Called by every context's constructor and destructor; "Invalid context registration" when the
    /// context is already registered or is not.
    void RegisterContext(TGLContext* AContext);
    void UnregisterContext(TGLContext* AContext);
    int32_t ContextCount() const;
    void NativeContextCreated();
    void NativeContextDestroyed();
    int32_t NativeCount() const;
    bool ShuttingDown() const { return FShuttingDown; }
    /// At the end of the program: frees the manager now if no context is left, else when the last goes.
    void ShutDown();

    /// Adds a context class to the process-wide list (the platform registers its own at start).
    static void RegisterContextClass(const std::string& AName, TGLContextClass AClass);
    /// Removes a context class (tests).
    static void UnregisterContextClass(const std::string& AName);
    /// Names of the registered classes, in order.
    static std::vector<std::string> ContextClassNames();

private:
    mutable std::mutex FLock;
    std::vector<TGLContext*> FContexts;
    int32_t FNativeCount = 0;
    bool FShuttingDown = false;
};

/// The process-wide manager, created on first use; null after it was shut down and freed.
TGLContextManager* GLContextManager();

} // namespace vorlgl
