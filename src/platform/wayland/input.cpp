/*
 * Turns the seat's pointer and keyboard events into clicks, focus changes and typed text for the
 * sink. libwayland calls the free functions through the three listener tables, and those with work
 * to do take the TWaylandInput back out of the user data and call its method. SeatCapabilities
 * makes and releases the devices, so pointer and keyboard events can start only after it. Enter
 * and leave events set the window that the button and key handlers then work for. Keys type
 * nothing until Start has made the xkb context and a keymap has arrived after it.
 */
#include "platform/wayland/input.h"

#include "platform/wayland/connection.h"

#include <xkbcommon/xkbcommon.h>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace vorlgl {

namespace {

TWaylandInput& InputOf(void* AData) {
    return *static_cast<TWaylandInput*>(AData);
}

void SeatCapabilities(void* AData, wl_seat* ASeat, uint32_t ACapabilities) {
    InputOf(AData).SeatCapabilities(ASeat, ACapabilities);
}
// Events with an empty handler still need a function: libwayland aborts when it has to call a null
// listener entry.
void SeatName(void*, wl_seat*, const char*) {
}
const wl_seat_listener cSeatListener = {SeatCapabilities, SeatName};

void PointerEnter(void* AData, wl_pointer*, uint32_t ASerial, wl_surface* ASurface, wl_fixed_t AX,
                  wl_fixed_t AY) {
    InputOf(AData).PointerEnter(ASerial, ASurface, wl_fixed_to_double(AX), wl_fixed_to_double(AY));
}
void PointerLeave(void* AData, wl_pointer*, uint32_t, wl_surface*) {
    InputOf(AData).PointerLeave();
}
void PointerMotion(void* AData, wl_pointer*, uint32_t, wl_fixed_t AX, wl_fixed_t AY) {
    InputOf(AData).PointerMotion(wl_fixed_to_double(AX), wl_fixed_to_double(AY));
}
void PointerButton(void* AData, wl_pointer*, uint32_t, uint32_t, uint32_t AButton, uint32_t AState) {
    InputOf(AData).PointerButton(AButton, AState);
}
void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {
}
void PointerFrame(void*, wl_pointer*) {
}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {
}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {
}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {
}
// Members are set by name, so headers whose struct has more events still compile. Those extra
// entries stay null, which works only while the bound seat version does not send them.
const wl_pointer_listener cPointerListener = [] {
    wl_pointer_listener listener{};
    listener.enter = PointerEnter;
    listener.leave = PointerLeave;
    listener.motion = PointerMotion;
    listener.button = PointerButton;
    listener.axis = PointerAxis;
    listener.frame = PointerFrame;
    listener.axis_source = PointerAxisSource;
    listener.axis_stop = PointerAxisStop;
    listener.axis_discrete = PointerAxisDiscrete;
    return listener;
}();

void KeyboardKeymap(void* AData, wl_keyboard*, uint32_t AFormat, int32_t AFd, uint32_t ASize) {
    InputOf(AData).Keymap(AFormat, AFd, ASize);
}
void KeyboardEnter(void* AData, wl_keyboard*, uint32_t, wl_surface* ASurface, wl_array*) {
    InputOf(AData).KeyboardEnter(ASurface);
}
void KeyboardLeave(void* AData, wl_keyboard*, uint32_t, wl_surface*) {
    InputOf(AData).KeyboardLeave();
}
void KeyboardKey(void* AData, wl_keyboard*, uint32_t, uint32_t, uint32_t AKey, uint32_t AState) {
    InputOf(AData).Key(AKey, AState);
}
void KeyboardModifiers(void* AData, wl_keyboard*, uint32_t, uint32_t ADepressed, uint32_t ALatched,
                       uint32_t ALocked, uint32_t AGroup) {
    InputOf(AData).Modifiers(ADepressed, ALatched, ALocked, AGroup);
}
// The repeat rate and delay are ignored: a held key types once, on its press.
void KeyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {
}
const wl_keyboard_listener cKeyboardListener = {KeyboardKeymap, KeyboardEnter,     KeyboardLeave,
                                                KeyboardKey,    KeyboardModifiers, KeyboardRepeat};

} // namespace

TWaylandInput::~TWaylandInput() {
    // The process ends: the compositor cleans up the devices after a closed connection.
    if (FXkbState)
        xkb_state_unref(FXkbState);
    if (FXkbKeymap)
        xkb_keymap_unref(FXkbKeymap);
    if (FXkbContext)
        xkb_context_unref(FXkbContext);
}

void TWaylandInput::Watch(TWaylandConnection& AConnection) {
    AConnection.WatchSeat(&cSeatListener, this);
}

void TWaylandInput::Start() {
    FXkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
}

// Clearing FPressed too means that a button released after its window has gone reports no click.
void TWaylandInput::ForgetWindow(TWindowHandle AWindow) {
    if (FPointerWindow == AWindow)
        FPointerWindow = 0;
    if (FKeyboardWindow == AWindow)
        FKeyboardWindow = 0;
    if (FPressed == AWindow)
        FPressed = 0;
}

// The seat may report its capabilities again at any time, so a device is made only when its bit is
// set and none is held, and released only when the bit is gone and one is held.
void TWaylandInput::SeatCapabilities(wl_seat* ASeat, uint32_t ACapabilities) {
    const bool pointer = ACapabilities & WL_SEAT_CAPABILITY_POINTER;
    const bool keyboard = ACapabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (pointer && !FPointer) {
        FPointer = wl_seat_get_pointer(ASeat);
        wl_pointer_add_listener(FPointer, &cPointerListener, this);
    } else if (!pointer && FPointer) {
        wl_pointer_release(FPointer);
        FPointer = nullptr;
        FPointerWindow = 0;
    }
    if (keyboard && !FKeyboard) {
        FKeyboard = wl_seat_get_keyboard(ASeat);
        wl_keyboard_add_listener(FKeyboard, &cKeyboardListener, this);
    } else if (!keyboard && FKeyboard) {
        wl_keyboard_release(FKeyboard);
        FKeyboard = nullptr;
    }
}

void TWaylandInput::CursorChanged() {
    UpdateCursor();
}

void TWaylandInput::UpdateCursor() {
    // Only hiding: a visible pointer keeps the image the compositor shows. The window under the
    // pointer decides, not only the surface it entered: sway enters the top-level surface when it
    // appears under a resting pointer, and tells nothing when the subsurfaces over it show later,
    // until the pointer moves.
    if (FPointer && FPointerWindow && FSink.HidesCursor(FPointerWindow, FPointerX, FPointerY))
        wl_pointer_set_cursor(FPointer, FPointerSerial, nullptr, 0, 0);
}

void TWaylandInput::PointerEnter(uint32_t ASerial, wl_surface* ASurface, double AX, double AY) {
    FPointerWindow = FSink.WindowOfSurface(ASurface);
    // wl_pointer_set_cursor has to present the serial of the latest enter, so it is stored before
    // UpdateCursor runs.
    FPointerSerial = ASerial;
    FPointerX = AX;
    FPointerY = AY;
    UpdateCursor();
}

void TWaylandInput::PointerButton(uint32_t AButton, uint32_t AState) {
    if (AButton != BTN_LEFT)
        return;
    if (AState == WL_POINTER_BUTTON_STATE_PRESSED) {
        FPressed = FPointerWindow;
        return;
    }
    // FPressed is cleared before the test, so one press answers to one release at most. A press
    // over window 5 released over window 7 gives no click; both over 5, ending at (12.9, 3.2),
    // give Clicked(5, 12, 3).
    const TWindowHandle pressed = FPressed;
    FPressed = 0;
    if (!pressed || pressed != FPointerWindow)
        return;
    FSink.Clicked(pressed, static_cast<int>(FPointerX), static_cast<int>(FPointerY));
}

void TWaylandInput::Keymap(uint32_t AFormat, int AFd, uint32_t ASize) {
    // AFd is this method's to close: here when the map cannot be used, otherwise right after mmap,
    // since a mapping stays valid without its descriptor.
    if (AFormat != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || !FXkbContext) {
        close(AFd);
        return;
    }
    void* text = mmap(nullptr, ASize, PROT_READ, MAP_PRIVATE, AFd, 0);
    close(AFd);
    if (text == MAP_FAILED)
        return;
    xkb_keymap* keymap = xkb_keymap_new_from_string(FXkbContext, static_cast<const char*>(text),
                                                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, ASize);
    // A map that does not compile leaves the former keymap and state in use.
    if (!keymap)
        return;
    if (FXkbState)
        xkb_state_unref(FXkbState);
    if (FXkbKeymap)
        xkb_keymap_unref(FXkbKeymap);
    FXkbKeymap = keymap;
    // The new state starts with no modifiers down; the next Modifiers call fills them in.
    FXkbState = xkb_state_new(keymap);
}

void TWaylandInput::KeyboardEnter(wl_surface* ASurface) {
    const TWindowHandle window = FSink.WindowOfSurface(ASurface);
    // Focus is kept for the top-level window even when a child's surface was entered. An unknown
    // surface gives 0, and the sink is told that as well.
    FKeyboardWindow = window ? FSink.TopLevelOf(window) : 0;
    FSink.KeyboardFocus(FKeyboardWindow, true);
}

void TWaylandInput::KeyboardLeave() {
    const TWindowHandle top = FKeyboardWindow;
    FKeyboardWindow = 0;
    FSink.KeyboardFocus(top, false);
}

void TWaylandInput::Key(uint32_t AKey, uint32_t AState) {
    if (AState != WL_KEYBOARD_KEY_STATE_PRESSED || !FXkbState || !FKeyboardWindow)
        return;
    // Evdev codes are 8 below the keymap's: what the key types now, modifiers applied; empty for
    // Shift, arrows and function keys.
    char text[64] = {};
    // The result is the length the text needs, not the length written: if 70 bytes were needed,
    // the buffer would hold 63 and the terminator, hence the cap at 63 below.
    const int length = xkb_state_key_get_utf8(FXkbState, AKey + 8, text, sizeof text);
    if (length <= 0)
        return;
    FSink.Typed(FKeyboardWindow,
                std::string(text, static_cast<size_t>(std::min<int>(length, sizeof text - 1))));
}

void TWaylandInput::Modifiers(uint32_t ADepressed, uint32_t ALatched, uint32_t ALocked, uint32_t AGroup) {
    if (FXkbState)
        xkb_state_update_mask(FXkbState, ADepressed, ALatched, ALocked, 0, 0, AGroup);
}

} // namespace vorlgl
