#pragma once
// A rendering context without any native side that writes what is asked of it into a shared log, for
// tests that check activation order across several contexts.

#include "base/exceptions.h"
#include "gl/context.h"

#include <string>
#include <vector>

namespace vorlgl {

/// Context whose native operations only log "Name:make current", "Name:release current", "Name:create",
/// "Name:share with Other", "Name:delete" and "Name:present".
class TRecordingContext : public TGLContext {
public:
    TRecordingContext(std::string AName, std::vector<std::string>& ALog)
        : FName(std::move(AName)), FLog(&ALog) {}
    ~TRecordingContext() override {
        if (HasContext())
            CloseContext();
    }
    std::string ClassName() const override { return "TRecordingContext"; }
    bool HasContext() const override { return FNative; }
    void Present() override { FLog->push_back(FName + ":present"); }
    const std::string& Name() const { return FName; }
    /// ReleaseNativeContext raises "Delete context failed" (after deleting) while set.
    bool FailDelete = false;

protected:
    void MakeCurrent() override { FLog->push_back(FName + ":make current"); }
    void ReleaseCurrent() override { FLog->push_back(FName + ":release current"); }
    void CreateForDevice(TGLDevice*) override {
        FLog->push_back(FName + ":create");
        FNative = true;
        SetAccelerationKind(TContextAcceleration::accSoftware);
    }
    void ShareObjectsWith(TGLContext* AOther) override {
        FLog->push_back(FName + ":share with " + static_cast<TRecordingContext*>(AOther)->FName);
    }
    void ReleaseNativeContext() override {
        FLog->push_back(FName + ":delete");
        FNative = false;
        if (FailDelete)
            throw EGLContext("Delete context failed");
    }

private:
    std::string FName;
    std::vector<std::string>* FLog;
    bool FNative = false;
};

} // namespace vorlgl
