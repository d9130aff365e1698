/*
 * Lists the monitors of the default screen from the first source that yields any, and remembers
 * the rectangle of the one chosen. X11Monitors tries RandR 1.5, then Xinerama, then the whole
 * screen, and has PutPrimaryFirst order the result, so its list is never empty. SelectX11Monitor
 * looks a name up in that list and stores the rectangle, which PrimaryMonitorRect then prefers to
 * the front of a fresh list. Atom names and the RandR check are cached for the life of the
 * process, which suits its single connection.
 */
#include "platform/x11/monitors.h"

#include "platform/x11/connection.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace vorlgl {

namespace {

// Chosen by SelectX11Monitor; the primary monitor while unset.
std::optional<TMonitorRect> GSelected;

// Monitor names are atoms, which the server never forgets: asking once per atom is enough for the
// supervisor's polling.
std::string AtomName(Display* ADisplay, Atom AAtom) {
    // Keyed by atom alone, so the entries hold for one server only; nothing locks the map.
    static std::unordered_map<Atom, std::string> names;
    auto it = names.find(AAtom);
    if (it != names.end())
        return it->second;
    std::string name;
    if (char* text = XGetAtomName(ADisplay, AAtom)) {
        name = text;
        XFree(text);
    }
    // A failed lookup is stored too, as an empty name, and is not asked again.
    return names.emplace(AAtom, name).first->second;
}

bool HasRandR15(Display* ADisplay) {
    // -1 is not asked yet, 0 is no, 1 is yes.
    static int known = -1;
    if (known < 0) {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        // Version 1.4 gives 0, while 1.5 and 2.0 give 1; XRRGetMonitors needs 1.5.
        known = XRRQueryExtension(ADisplay, &eventBase, &errorBase) &&
                        XRRQueryVersion(ADisplay, &major, &minor) && (major > 1 || (major == 1 && minor >= 5))
                    ? 1
                    : 0;
    }
    return known == 1;
}

std::vector<TMonitor> RandRMonitors(Display* ADisplay, Window ARoot) {
    std::vector<TMonitor> monitors;
    int count = 0;
    // Only the active monitors: one whose outputs are all off shows nothing to cover.
    XRRMonitorInfo* info = XRRGetMonitors(ADisplay, ARoot, True, &count);
    if (!info)
        return monitors;
    for (int i = 0; i < count; ++i) {
        if (info[i].width <= 0 || info[i].height <= 0)
            continue;
        TMonitor monitor;
        monitor.Name = AtomName(ADisplay, info[i].name);
        monitor.Area = {info[i].x, info[i].y, info[i].width, info[i].height};
        monitor.Primary = info[i].primary != 0;
        monitors.push_back(std::move(monitor));
    }
    // Frees the whole array at once; names and areas were copied out above.
    XRRFreeMonitors(info);
    return monitors;
}

std::vector<TMonitor> XineramaHeads(Display* ADisplay) {
    std::vector<TMonitor> heads;
    int eventBase = 0, errorBase = 0, count = 0;
    // The extension can be present while Xinerama is off, so both are asked.
    if (!XineramaQueryExtension(ADisplay, &eventBase, &errorBase) || !XineramaIsActive(ADisplay))
        return heads;
    XineramaScreenInfo* info = XineramaQueryScreens(ADisplay, &count);
    if (!info)
        return heads;
    // The number is the server's index, counting skipped heads: if head 0 has no size, the first
    // one listed is "xinerama-1".
    for (int i = 0; i < count; ++i)
        if (info[i].width > 0 && info[i].height > 0)
            heads.push_back({"xinerama-" + std::to_string(i),
                             {info[i].x_org, info[i].y_org, info[i].width, info[i].height}});
    XFree(info);
    return heads;
}

} // namespace

std::vector<TMonitor> X11Monitors() {
    Display* display = XDisplay();
    const int screen = DefaultScreen(display);
    std::vector<TMonitor> monitors;
    if (HasRandR15(display))
        monitors = RandRMonitors(display, RootWindow(display, screen));
    // Also reached when RandR 1.5 is there but reports no active monitor with a size.
    if (monitors.empty())
        monitors = XineramaHeads(display);
    if (monitors.empty())
        monitors.push_back({"screen", {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)}});
    PutPrimaryFirst(monitors);
    return monitors;
}

// Rotating keeps the order of the others: A, B, C, D with C primary becomes C, A, B, D. If several
// are flagged, the first of them moves and the rest keep their flags.
void PutPrimaryFirst(std::vector<TMonitor>& AMonitors) {
    const auto primary = std::find_if(AMonitors.begin(), AMonitors.end(),
                                      [](const TMonitor& AMonitor) { return AMonitor.Primary; });
    if (primary != AMonitors.end())
        std::rotate(AMonitors.begin(), primary, primary + 1);
    else if (!AMonitors.empty())
        AMonitors.front().Primary = true; // where the server flags none, the first one is
}

bool SelectX11Monitor(const std::string& AName) {
    for (const TMonitor& monitor : X11Monitors())
        if (monitor.Name == AName) {
            // A copy, so a later change of layout does not move it until a monitor is selected
            // again.
            GSelected =
                TMonitorRect{monitor.Area.Left, monitor.Area.Top, monitor.Area.Width, monitor.Area.Height};
            return true;
        }
    return false;
}

bool WindowManagersKnowMonitor(const TMonitorRect& ARect) {
    Display* display = XDisplay();
    if (!HasRandR15(display))
        return true;
    // The "Current" call returns the configuration the server already holds instead of probing the
    // outputs.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (!resources)
        return true;
    bool known = false, anyActive = false;
    for (int i = 0; i < resources->ncrtc && !known; ++i)
        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i])) {
            if (crtc->mode != None) {
                anyActive = true;
                // All four values must match. With one CRTC of 3840x2160 at 0,0 split into halves,
                // the left half 1920x2160 at 0,0 matches the position but not the width, so it is
                // not known.
                known = crtc->x == ARect.Left && crtc->y == ARect.Top &&
                        static_cast<int>(crtc->width) == ARect.Width &&
                        static_cast<int>(crtc->height) == ARect.Height;
            }
            XRRFreeCrtcInfo(crtc);
        }
    XRRFreeScreenResources(resources);
    // With no active CRTC there is nothing to compare against, and the answer is true, as it is
    // when the resources cannot be read.
    return known || !anyActive;
}

TMonitorRect PrimaryMonitorRect() {
    if (GSelected)
        return *GSelected;
    // Asked anew on each call, so without a selection the answer follows layout changes; front()
    // relies on the list never being empty.
    const TScreenArea area = X11Monitors().front().Area;
    return {area.Left, area.Top, area.Width, area.Height};
}

} // namespace vorlgl
