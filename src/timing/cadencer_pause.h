#pragma once
// Stopping the as-soon-as-possible ticking while nobody can see the frames, and starting it again as
// it was, through the cadencers' own Enabled property: a disabled cadencer's time stands still, so
// the animation goes on from where it stood.

#include "base/component.h"

#include <vector>

namespace vorlgl {

class TGLCadencer;

/// Pauses every enrolled cadencer and resumes exactly those, in their enrolment order, so that the
/// tick walk keeps its order. A cadencer freed while paused is forgotten. Does not own them.
class TCadencerPause : public TComponent {
public:
    TCadencerPause() : TComponent(nullptr) {}
    /// Leaves the cadencers as they are (they may be going too).
    ~TCadencerPause() override;
    VORLGL_CLASS_NAME(TCadencerPause)

    /// Disables every enrolled cadencer: ticking stops once the last is withdrawn. Nothing while paused.
    void Pause();
    /// Enables again the cadencers Pause disabled, first enrolled first. Nothing unless paused.
    void Resume();
    bool Paused() const { return FPaused; }

protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
    bool FPaused = false;
    std::vector<TGLCadencer*> FCadencers;
};

} // namespace vorlgl
