#include "timing/cadencer_pause.h"

#include "timing/cadencer.h"

#include <algorithm>

namespace vorlgl {

TCadencerPause::~TCadencerPause() {
    for (TGLCadencer* cadencer : FCadencers)
        RemoveFreeNotification(cadencer);
}

void TCadencerPause::Pause() {
    if (FPaused)
        return;
    FPaused = true;
    FCadencers = ASAPCadencers();
    for (TGLCadencer* cadencer : FCadencers)
        FreeNotification(cadencer);
    // Each one withdraws as it is disabled; the list was copied first.
    for (TGLCadencer* cadencer : std::vector<TGLCadencer*>(FCadencers))
        cadencer->SetEnabled(false);
}

void TCadencerPause::Resume() {
    if (!FPaused)
        return;
    FPaused = false;
    const std::vector<TGLCadencer*> cadencers = std::move(FCadencers);
    FCadencers.clear();
    for (TGLCadencer* cadencer : cadencers)
        RemoveFreeNotification(cadencer);
    // Enrolment appends: enabling them first to last gives the order they had.
    for (TGLCadencer* cadencer : cadencers)
        cadencer->SetEnabled(true);
}

void TCadencerPause::Notification(TComponent* AComponent, TOperation AOperation) {
    if (AOperation == TOperation::opRemove)
        FCadencers.erase(std::remove(FCadencers.begin(), FCadencers.end(), AComponent), FCadencers.end());
    TComponent::Notification(AComponent, AOperation);
}

} // namespace vorlgl
