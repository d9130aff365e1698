// What the KWin tests need besides KWin itself: keys through KWin's fake-input protocol (which KWin
// offers to any client when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1; there is no virtual
// keyboard), and screenshots through org.kde.KWin.ScreenShot2, which KWin grants only to an
// executable that an installed desktop file names (the test installs one for this program).
//
//   kwin_test_client keys [KEYCODE...]         presses and releases each Linux key code in turn;
//                                              without any, holds a keyboard on the seat until killed
//   kwin_test_client shot FILE.ppm X Y W H     the area (logical coordinates) as a binary PPM ("-":
//                                              standard output)
#include "platform/wayland/kwin_capture.h"

#include "base/exceptions.h"

#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

using namespace vorlgl;

namespace {

void Global(void* AData, wl_registry* ARegistry, uint32_t AName, const char* AInterface, uint32_t AVersion) {
    // keyboard_key came with version 4.
    if (std::strcmp(AInterface, org_kde_kwin_fake_input_interface.name) == 0 && AVersion >= 4)
        *static_cast<org_kde_kwin_fake_input**>(AData) = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(ARegistry, AName, &org_kde_kwin_fake_input_interface, 4));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {
}
const wl_registry_listener cRegistryListener = {Global, GlobalRemove};

int Keys(int AArgc, char** AArgv) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::cerr << "no compositor\n";
        return 1;
    }
    org_kde_kwin_fake_input* input = nullptr;
    wl_registry* globals = wl_display_get_registry(display);
    wl_registry_add_listener(globals, &cRegistryListener, &input);
    wl_display_roundtrip(display);
    if (!input) {
        std::cerr << "the compositor offers no org_kde_kwin_fake_input of version 4\n";
        return 1;
    }
    // KWin makes the fake keyboard once the client has said who it is.
    org_kde_kwin_fake_input_authenticate(input, "vorlgl tests", "keys for the screen saver under test");
    wl_display_roundtrip(display);
    if (AArgc == 2) {
        while (wl_display_dispatch(display) >= 0) {
        }
        return 0;
    }
    for (int i = 2; i < AArgc; ++i) {
        const uint32_t code = static_cast<uint32_t>(std::atoi(AArgv[i]));
        org_kde_kwin_fake_input_keyboard_key(input, code, WL_KEYBOARD_KEY_STATE_PRESSED);
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        org_kde_kwin_fake_input_keyboard_key(input, code, WL_KEYBOARD_KEY_STATE_RELEASED);
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    org_kde_kwin_fake_input_destroy(input);
    wl_registry_destroy(globals);
    wl_display_disconnect(display);
    return 0;
}

int Shot(int AArgc, char** AArgv) {
    if (AArgc != 7)
        return 2;
    const TKWinArea area = {std::atoi(AArgv[3]), std::atoi(AArgv[4]),
                            static_cast<uint32_t>(std::atoi(AArgv[5])),
                            static_cast<uint32_t>(std::atoi(AArgv[6]))};
    TBitmap bitmap;
    try {
        if (CaptureThroughKWin(bitmap, area, uint64_t(1) << 31, {}) != TKWinCapture::kcTaken) {
            std::cerr << "KWin's org.kde.KWin.ScreenShot2 is not on the session bus\n";
            return 1;
        }
    } catch (const Exception& e) {
        std::cerr << "no screenshot: " << e.Message() << "\n";
        return 1;
    }
    FILE* file = std::strcmp(AArgv[2], "-") == 0 ? stdout : std::fopen(AArgv[2], "wb");
    if (!file)
        return 1;
    std::fprintf(file, "P6\n%d %d\n255\n", bitmap.Width(), bitmap.Height());
    for (int row = 0; row < bitmap.Height(); ++row) {
        const uint8_t* from = bitmap.ScanLine(row);
        for (int col = 0; col < bitmap.Width(); ++col, from += 4) {
            const unsigned char rgb[3] = {from[2], from[1], from[0]};
            std::fwrite(rgb, 1, 3, file);
        }
    }
    return std::fclose(file) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "keys")
        return Keys(argc, argv);
    if (command == "shot")
        return Shot(argc, argv);
    std::cerr << "usage: kwin_test_client keys [KEYCODE...] | shot FILE.ppm X Y W H\n";
    return 2;
}
