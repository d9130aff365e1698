/*
 * Gives each handle one OpenGL name tied to the context that was current when it was allocated.
 * Allocate and Release keep the handle's name and owner in step with the owner's list of handles,
 * while the derived classes supply only the calls that make and delete the name. Release must run
 * before the base destructor, because DeleteName is no longer reachable there.
 */
#include "gl/context_handles.h"

#include "base/exceptions.h"
#include "gl/context.h"
#include "gl/gl_api.h"

#include <algorithm>

namespace vorlgl {

TGLContextHandle::~TGLContextHandle() {
    Forget();
}

// Drops the bookkeeping on both sides without deleting the OpenGL object; after a Release it finds
// nothing left to do.
void TGLContextHandle::Forget() {
    if (FOwnerContext) {
        auto& handles = FOwnerContext->FAllocatedHandles;
        handles.erase(std::remove(handles.begin(), handles.end(), this), handles.end());
    }
    FOwnerContext = nullptr;
    FGLName = 0;
}

void TGLContextHandle::Allocate() {
    VORLGL_ASSERT_MSG(FGLName == 0, "Handle already allocated");
    TGLContext* current = CurrentContext();
    VORLGL_ASSERT_MSG(current != nullptr, "No rendering context is current");
    FGLName = GenerateName();
    // A zero name leaves the handle unowned and untracked, so Allocate may be called again.
    if (FGLName != 0) {
        FOwnerContext = current;
        current->FAllocatedHandles.push_back(this);
    }
}

void TGLContextHandle::Release() {
    if (FGLName == 0)
        return;
    TGLContext* owner = FOwnerContext;
    const uint32_t name = FGLName;
    if (owner) {
        auto& handles = owner->FAllocatedHandles;
        handles.erase(std::remove(handles.begin(), handles.end(), this), handles.end());
    }
    TGLContext* current = CurrentContext();
    const bool reachable =
        owner == nullptr || current == owner ||
        (current && std::find(current->SharingGroup().begin(), current->SharingGroup().end(), owner) !=
                        current->SharingGroup().end());
    if (reachable) {
        // Cleared before the deletion, so that if DeleteName throws, a later Release returns at
        // once instead of deleting twice.
        FGLName = 0;
        FOwnerContext = nullptr;
        DeleteName(name);
        return;
    }
    // Neither the owner nor a partner is current: borrow the owner for the deletion.
    std::exception_ptr failure;
    TGLContext* previous = current;
    int previousDepth = 0;
    try {
        // Activations nest, so each level is undone and counted: a depth of 2 gives two
        // deactivations here and two activations after the deletion.
        if (previous)
            while (previous->ActivationDepth() > 0) {
                previous->DeactivateContext();
                ++previousDepth;
            }
        owner->ActivateContext();
        // Caught separately so that the owner is still deactivated when the deletion fails; the
        // first failure is the one rethrown.
        try {
            DeleteName(name);
        } catch (...) {
            failure = std::current_exception();
        }
        owner->DeactivateContext();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    FGLName = 0;
    FOwnerContext = nullptr;
    for (; previousDepth > 0; --previousDepth)
        previous->ActivateContext();
    if (failure)
        std::rethrow_exception(failure);
}

TGLListHandle::~TGLListHandle() {
    try {
        Release();
    } catch (const std::exception&) {
        // A destructor cannot report; the list dies with its context at the latest.
    }
}

uint32_t TGLListHandle::GenerateName() {
    return glGenLists(1);
}

void TGLListHandle::DeleteName(uint32_t AName) {
    // Drains up to 7 earlier errors so that CheckGLError reports the deletion's own.
    ClearGLErrors(7);
    glDeleteLists(AName, 1);
    CheckGLError();
}

TGLTextureHandle::~TGLTextureHandle() {
    try {
        Release();
    } catch (const std::exception&) {
    }
}

uint32_t TGLTextureHandle::GenerateName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

void TGLTextureHandle::DeleteName(uint32_t AName) {
    glGetError(); // a stale error must not be taken for the deletion's
    GLuint name = AName;
    glDeleteTextures(1, &name);
    CheckGLError();
}

TGLVirtualHandle::~TGLVirtualHandle() {
    try {
        Release();
    } catch (const std::exception&) {
    }
}

uint32_t TGLVirtualHandle::GenerateName() {
    uint32_t name = 0;
    // Without an event the name stays 0, which Allocate takes as nothing allocated.
    if (OnGenerateName)
        OnGenerateName(this, name);
    return name;
}

void TGLVirtualHandle::DeleteName(uint32_t AName) {
    ClearGLErrors(7);
    uint32_t name = AName;
    if (OnDeleteName)
        OnDeleteName(this, name);
    CheckGLError();
}

} // namespace vorlgl
