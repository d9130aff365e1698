// What the GNOME tests need from a running gnome-shell besides its own programs, on one connection
// to the session bus (DBUS_SESSION_BUS_ADDRESS) that lives as long as the tool: mutter keeps a remote
// desktop session, and the virtual keyboard and pointer it brings, only while the connection that
// made it is there, and a client cannot receive the first key of a keyboard that appears only to
// type it. It owns org.gnome.Screenshot, the name gnome-shell lets take screenshots.
//
//   gnome_session_tool       reads commands from standard input, one a line, and answers each
//                            with one line, "ok" or "error: WHY":
//     key KEYCODE            presses and releases the key of that evdev code (45: x)
//     click DX DY            moves the pointer DX,DY pixels from the bottom right corner (both
//                            zero or less) and clicks button 1
//     shot FILE.ppm          the whole screen as a binary PPM (through a PNG next to it, removed)
//     overview               leaves the overview (the shell starts in it)
//     seat                   makes the remote desktop session: a keyboard and a pointer (resting in
//                            the bottom right corner) from now on
//
// The session is made by the first line that needs it. Runs until standard input closes.
#include "platform/dbus/dbus_connection.h"
#include "texture/bitmap.h"
#include "texture/png_reader.h"

#include <linux/input-event-codes.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vorlgl;

const int cCallMs = 10000;

TDBusDeadline Soon() {
    return TDBusDeadline::After(cCallMs);
}

class TGnomeSession {
public:
    TGnomeSession() : FBus(TDBusBus::dbSession, Soon()) {
        const TDBusMessageData owned = FBus.Call(
            {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName"},
            {TDBusValue::String("org.gnome.Screenshot"), TDBusValue::Uint32(4)}, Soon());
        if (owned.Argument(0, 'u').AsUint32() != 1)
            throw EOSError("cannot own org.gnome.Screenshot");
    }

    void Key(uint32_t ACode) {
        Input("NotifyKeyboardKeycode", {TDBusValue::Uint32(ACode), TDBusValue::Bool(true)});
        Input("NotifyKeyboardKeycode", {TDBusValue::Uint32(ACode), TDBusValue::Bool(false)});
    }

    void Click(double ADX, double ADY) {
        // Relative motion needs no screen-cast stream. Its way runs from the bottom right corner: the
        // top left one opens the overview.
        Corner();
        Input("NotifyPointerMotionRelative", {TDBusValue::Double(ADX), TDBusValue::Double(ADY)});
        Input("NotifyPointerButton", {TDBusValue::Int32(BTN_LEFT), TDBusValue::Bool(true)});
        Input("NotifyPointerButton", {TDBusValue::Int32(BTN_LEFT), TDBusValue::Bool(false)});
    }

    void Seat() {
        // mutter adds the keyboard to the seat with its first key.
        Key(KEY_LEFTSHIFT);
        Corner();
    }

    void Shot(const std::string& AFile) {
        const std::string png = AFile + ".png";
        const TDBusMessageData answer =
            FBus.Call({"org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                       "org.gnome.Shell.Screenshot", "Screenshot"},
                      {TDBusValue::Bool(false), TDBusValue::Bool(false), TDBusValue::String(png)}, Soon());
        if (!answer.Argument(0, 'b').AsBool())
            throw EOSError("gnome-shell took no screenshot");
        std::ifstream in(png, std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        std::remove(png.c_str());
        TBitmap bitmap;
        DecodePng(data.data(), data.size(), bitmap);
        std::ofstream out(AFile, std::ios::binary);
        out << "P6\n" << bitmap.Width() << " " << bitmap.Height() << "\n255\n";
        for (int row = 0; row < bitmap.Height(); ++row) {
            const uint8_t* from = bitmap.ScanLine(row);
            for (int col = 0; col < bitmap.Width(); ++col, from += 4)
                out << from[2] << from[1] << from[0];
        }
        if (!out)
            throw EOSError("cannot write " + AFile);
    }

    void LeaveOverview() {
        FBus.Call({"org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set"},
                  {TDBusValue::String("org.gnome.Shell"), TDBusValue::String("OverviewActive"),
                   TDBusValue::Variant(TDBusValue::Bool(false))},
                  Soon());
    }

private:
    void Corner() {
        Input("NotifyPointerMotionRelative", {TDBusValue::Double(100000), TDBusValue::Double(100000)});
    }

    void Input(const std::string& AMember, const std::vector<TDBusValue>& AArguments) {
        if (FSession.empty()) {
            FSession = FBus.Call({"org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                                  "org.gnome.Mutter.RemoteDesktop", "CreateSession"},
                                 {}, Soon())
                           .Argument(0, 'o')
                           .AsString();
            FBus.Call({"org.gnome.Mutter.RemoteDesktop", FSession, "org.gnome.Mutter.RemoteDesktop.Session",
                       "Start"},
                      {}, Soon());
        }
        FBus.Call(
            {"org.gnome.Mutter.RemoteDesktop", FSession, "org.gnome.Mutter.RemoteDesktop.Session", AMember},
            AArguments, Soon());
    }

    TDBusConnection FBus;
    std::string FSession;
};

} // namespace

int main() {
    try {
        TGnomeSession session;
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::string command;
            words >> command;
            try {
                if (command == "key") {
                    uint32_t code = 0;
                    words >> code;
                    session.Key(code);
                } else if (command == "click") {
                    double x = 0, y = 0;
                    words >> x >> y;
                    session.Click(x, y);
                } else if (command == "shot") {
                    std::string file;
                    words >> file;
                    session.Shot(file);
                } else if (command == "seat") {
                    session.Seat();
                } else if (command == "overview") {
                    session.LeaveOverview();
                } else {
                    throw EOSError("unknown command: " + line);
                }
                std::cout << "ok" << std::endl;
            } catch (const std::exception& e) {
                std::cout << "error: " << e.what() << std::endl;
            }
        }
        return 0;
    } catch (const std::exception& e) {
        std::cout << "error: " << e.what() << std::endl;
        return 1;
    }
}
