/*
 * Turns native window reports into calls on the owning control, looked up by handle through
 * TWinControl::FindControl on every report. The handlers keep no state between calls, so a control
 * that has gone since the last report is simply not found. Sizes and destruction branch on
 * FAdoptedWindow, and typed text is redirected to the top level.
 */
#include "platform/window_events.h"

namespace vorlgl {

void TWindowEvents::Exposed(TWindowHandle AWindow) {
    if (TWinControl* control = TWinControl::FindControl(AWindow))
        control->Invalidate();
}

void TWindowEvents::Configured(TWindowHandle AWindow, int AWidth, int AHeight) {
    TWinControl* control = TWinControl::FindControl(AWindow);
    if (!control)
        return;
    if (control->FAdoptedWindow)
        control->UpdateSize(AWidth, AHeight);
    else
        control->HandleConfigure(AWidth, AHeight);
}

void TWindowEvents::Destroyed(TWindowHandle AWindow) {
    // Our own windows are forgotten before they go; only an adopted one can vanish under us.
    TWinControl* control = TWinControl::FindControl(AWindow);
    if (control && control->FAdoptedWindow)
        control->AdoptedWindowDestroyed();
}

void TWindowEvents::Mapped(TWindowHandle AWindow) {
    if (TWinControl* control = TWinControl::FindControl(AWindow))
        control->HandleMapped();
}

void TWindowEvents::Unseen(TWindowHandle AWindow, TUnseenReason AReason, bool AUnseen) {
    if (TWinControl* control = TWinControl::FindControl(AWindow))
        control->ReportUnseen(AReason, AUnseen);
}

void TWindowEvents::FocusChanged(TWindowHandle AWindow, bool AIn) {
    if (TWinControl* control = TWinControl::FindControl(AWindow))
        control->HandleFocus(AIn);
}

void TWindowEvents::Typed(TWindowHandle AWindow, const std::string& AText) {
    TWinControl* control = TWinControl::FindControl(AWindow);
    if (!control)
        return;
    // Climbs to the control without a parent, since KeyTarget is asked of the top level, not of
    // the window that got the text.
    while (control->FParent)
        control = control->FParent;
    // The handle is kept because the control pointer could dangle after a key press.
    const TWindowHandle top = control->FHandle;
    for (char c : AText) {
        // A key may close the form: each character finds the top level again.
        TWinControl* target = TWinControl::FindControl(top);
        // The rest of the text is dropped once the top level is gone.
        if (!target)
            return;
        char key = c;
        target->KeyTarget()->DoKeyPress(key);
    }
}

void TWindowEvents::Clicked(TWindowHandle AWindow, int AX, int AY) {
    TWinControl* control = TWinControl::FindControl(AWindow);
    // The far edges are exclusive: at width 100, AX 99 clicks and 100 does not.
    if (control && AX >= 0 && AY >= 0 && AX < control->Width() && AY < control->Height())
        control->Click();
}

void TWindowEvents::CloseRequested(TWindowHandle AWindow) {
    if (TWinControl* control = TWinControl::FindControl(AWindow))
        control->HandleCloseRequest();
}

} // namespace vorlgl
