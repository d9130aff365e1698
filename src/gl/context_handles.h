#pragma once
// Handles of OpenGL objects that live in a rendering context: display lists, texture objects and a
// handle whose name comes from events. A handle allocates its object lazily in the current context,
// which tracks it, and releases it when destroyed, when asked, or when its context closes.

#include <cstdint>
#include <functional>

namespace vorlgl {

class TGLContext;

/// One OpenGL object name and the context it lives in.
class TGLContextHandle {
public:
    TGLContextHandle() = default;
    /// Forgets the handle in its context; derived classes release their object first.
    virtual ~TGLContextHandle();
    TGLContextHandle(const TGLContextHandle&) = delete;
    TGLContextHandle& operator=(const TGLContextHandle&) = delete;

    /// The context the object lives in, or null.
    TGLContext* OwnerContext() const { return FOwnerContext; }
    /// The OpenGL name; 0 when none is allocated.
    uint32_t GLName() const { return FGLName; }
    /// Allocates a name in the current context (one must be current, and no name held); the name stays 0
    /// when OpenGL gives none.
    void Allocate();
    /// Deletes the object in its context, activating that context for the time of the deletion when
    /// neither it nor a sharing partner is current. Nothing when no name is held.
    void Release();

protected:
    virtual uint32_t GenerateName() = 0;
    virtual void DeleteName(uint32_t AName) = 0;

private:
    friend class TGLContext;
    void Forget();

    TGLContext* FOwnerContext = nullptr;
    uint32_t FGLName = 0;
};

/// A display list: glGenLists(1) and glDeleteLists(name, 1).
class TGLListHandle : public TGLContextHandle {
public:
    TGLListHandle() = default;
    ~TGLListHandle() override;

protected:
    uint32_t GenerateName() override;
    void DeleteName(uint32_t AName) override;
};

/// A texture object: glGenTextures and glDeleteTextures.
class TGLTextureHandle : public TGLContextHandle {
public:
    TGLTextureHandle() = default;
    ~TGLTextureHandle() override;

protected:
    uint32_t GenerateName() override;
    void DeleteName(uint32_t AName) override;
};

/// Event of a virtual handle: Sender and the name to give or take.
using TGLVirtualHandleEvent = std::function<void(TGLContextHandle* Sender, uint32_t& AName)>;

/// A handle whose object its events make and delete.
class TGLVirtualHandle : public TGLContextHandle {
public:
    TGLVirtualHandle() = default;
    ~TGLVirtualHandle() override;
    TGLVirtualHandleEvent OnGenerateName;
    TGLVirtualHandleEvent OnDeleteName;

protected:
    uint32_t GenerateName() override;
    void DeleteName(uint32_t AName) override;
};

} // namespace vorlgl
