#pragma once
// A rendering context without a native one behind it: tests make it current so that handles can
// allocate their names (in the recording OpenGL table) and share groups can form.

#include "gl/context.h"

#include <string>
#include <vector>

namespace vorlgl::test {

/// Context whose native operations only record what was asked of them.
class TFakeContext : public TGLContext {
public:
    /// Created at once (on no device) unless ACreate is false.
    explicit TFakeContext(bool ACreate = true) {
        if (ACreate)
            CreateOnDevice(nullptr);
    }
    ~TFakeContext() override {
        if (HasContext())
            CloseContext();
    }
    std::string ClassName() const override { return "TFakeContext"; }
    bool HasContext() const override { return FNative; }
    void Present() override {}

    /// The contexts ShareObjectsWith was asked to share with.
    std::vector<TGLContext*> SharedWith;

protected:
    void MakeCurrent() override {}
    void ReleaseCurrent() override {}
    void CreateForDevice(TGLDevice*) override { FNative = true; }
    void ShareObjectsWith(TGLContext* AOther) override { SharedWith.push_back(AOther); }
    void ReleaseNativeContext() override { FNative = false; }

private:
    bool FNative = false;
};

/// Keeps AContext active for its own lifetime.
class TActiveContext {
public:
    explicit TActiveContext(TGLContext& AContext) : FContext(AContext) { FContext.ActivateContext(); }
    ~TActiveContext() { FContext.DeactivateContext(); }
    TActiveContext(const TActiveContext&) = delete;
    TActiveContext& operator=(const TActiveContext&) = delete;

private:
    TGLContext& FContext;
};

} // namespace vorlgl::test
