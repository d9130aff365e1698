#pragma once
// The seat's input: its pointer and keyboard, the keymap and modifier state (xkbcommon) that turn
// keys into the characters they type, and the hiding of the pointer over windows that ask for it.
// Owns the wl_pointer, the wl_keyboard and the xkb context, keymap and state. The windows are not its
// own: it names them by handle and hands what happened to its sink, which posts it to the controls.

#include "platform/controls.h"

#include <wayland-client.h>

#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace vorlgl {

class TWaylandConnection;

/// What the input needs to know of the windows, and where it sends what the user did.
class TWaylandInputSink {
public:
    virtual ~TWaylandInputSink() = default;
    /// The window whose surface ASurface is; 0 for a surface that is not a window of ours.
    virtual TWindowHandle WindowOfSurface(wl_surface* ASurface) = 0;
    /// The top-level window AWindow lies in (AWindow itself for a top-level one).
    virtual TWindowHandle TopLevelOf(TWindowHandle AWindow) = 0;
    /// Whether the pointer at (AX, AY) of AWindow's surface (in surface units) is to be hidden: the
    /// window of ours that lies there, deepest first, decides, whether its surface shows yet or not.
    virtual bool HidesCursor(TWindowHandle AWindow, double AX, double AY) = 0;
    /// Button 1 went down and up over AWindow; (AX, AY) where it went up, in the window's pixels.
    virtual void Clicked(TWindowHandle AWindow, int AX, int AY) = 0;
    /// The keyboard came to (AIn) or left the top-level window ATopLevel.
    virtual void KeyboardFocus(TWindowHandle ATopLevel, bool AIn) = 0;
    /// A key typed AText (UTF-8, non-empty) into ATopLevel.
    virtual void Typed(TWindowHandle ATopLevel, const std::string& AText) = 0;
};

/// The seat's pointer and keyboard.
class TWaylandInput {
public:
    /// ASink outlives the input.
    explicit TWaylandInput(TWaylandInputSink& ASink) : FSink(ASink) {}
    ~TWaylandInput();
    TWaylandInput(const TWaylandInput&) = delete;
    TWaylandInput& operator=(const TWaylandInput&) = delete;

    /// Asks AConnection to report the seat's capabilities here (before it opens).
    void Watch(TWaylandConnection& AConnection);
    /// Ready to read keymaps (after the connection opened).
    void Start();
    /// AWindow is gone: nothing refers to it any more.
    void ForgetWindow(TWindowHandle AWindow);
    /// A window's wish to hide the pointer changed.
    void CursorChanged();

    // Listener entry points.
    void SeatCapabilities(wl_seat* ASeat, uint32_t ACapabilities);
    void PointerEnter(uint32_t ASerial, wl_surface* ASurface, double AX, double AY);
    void PointerLeave() { FPointerWindow = 0; }
    void PointerMotion(double AX, double AY) {
        FPointerX = AX;
        FPointerY = AY;
    }
    void PointerButton(uint32_t AButton, uint32_t AState);
    void Keymap(uint32_t AFormat, int AFd, uint32_t ASize);
    void KeyboardEnter(wl_surface* ASurface);
    void KeyboardLeave();
    void Key(uint32_t AKey, uint32_t AState);
    void Modifiers(uint32_t ADepressed, uint32_t ALatched, uint32_t ALocked, uint32_t AGroup);

private:
    void UpdateCursor();

    TWaylandInputSink& FSink;
    wl_pointer* FPointer = nullptr;
    wl_keyboard* FKeyboard = nullptr;
    xkb_context* FXkbContext = nullptr;
    xkb_keymap* FXkbKeymap = nullptr;
    xkb_state* FXkbState = nullptr;
    TWindowHandle FPointerWindow = 0;
    uint32_t FPointerSerial = 0;
    double FPointerX = 0, FPointerY = 0;
    TWindowHandle FPressed = 0;
    TWindowHandle FKeyboardWindow = 0;
};

} // namespace vorlgl
