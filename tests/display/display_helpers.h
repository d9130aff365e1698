#pragma once
// Helpers shared by the display tests: pumping the application loop until something happens,
// and synthetic input through XTest.

#include "base/application.h"
#include "platform/x11/connection.h"

#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace vorlgl::testing {

/// Runs the application's loop until ACondition holds or ATimeoutMs passes; returns ACondition().
inline bool PumpUntil(const std::function<bool()>& ACondition, int ATimeoutMs = 3000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        XSync(XDisplay(), False);
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// Runs the loop for AMs milliseconds whatever happens.
inline void PumpFor(int AMs) {
    PumpUntil([] { return false; }, AMs);
}

/// Moves the pointer to root coordinates (AX, AY).
inline void FakeMotion(int AX, int AY) {
    XTestFakeMotionEvent(XDisplay(), XScreen(), AX, AY, 0);
    XSync(XDisplay(), False);
}

inline void FakeButton(unsigned AButton, bool APress) {
    XTestFakeButtonEvent(XDisplay(), AButton, APress ? True : False, 0);
    XSync(XDisplay(), False);
}

/// Presses and releases the key of AKeySym.
inline void FakeKey(KeySym AKeySym) {
    const KeyCode code = XKeysymToKeycode(XDisplay(), AKeySym);
    XTestFakeKeyEvent(XDisplay(), code, True, 0);
    XTestFakeKeyEvent(XDisplay(), code, False, 0);
    XSync(XDisplay(), False);
}

} // namespace vorlgl::testing
