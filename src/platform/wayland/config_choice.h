#pragma once
// Which of the EGL configurations that fit the request the Wayland backend takes. Mesa offers a
// configuration for every buffer format the compositor lists, and eglChooseConfig puts the deepest
// colour first, so a compositor that lists 10-bit formats gets 10-bit buffers. Listing a format is
// no promise that everything shows it: weston 10 with its pixman renderer lists XRGB2101010, and
// its screenshots of such buffers come out black. The saver's pictures and colours have 8 bits a
// channel, so deeper buffers gain nothing.

#include <vector>

namespace vorlgl {

/// The colour channel sizes of one configuration, in bits.
struct TConfigChannels {
    int Red;
    int Green;
    int Blue;
};

/// The index in AConfigs (in the order eglChooseConfig returned them) of the configuration to take:
/// the first with no colour channel deeper than 8 bits, else the first; -1 when AConfigs is empty.
int PreferredConfigIndex(const std::vector<TConfigChannels>& AConfigs);

} // namespace vorlgl
