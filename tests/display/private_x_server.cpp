#include "private_x_server.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace vorlgl::testing {

bool HasViewableWindow(Display* ADisplay) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(ADisplay, DefaultRootWindow(ADisplay), &root, &parent, &children, &count))
        return false;
    bool viewable = false;
    for (unsigned i = 0; i < count && !viewable; ++i) {
        XWindowAttributes attributes;
        viewable =
            XGetWindowAttributes(ADisplay, children[i], &attributes) && attributes.map_state == IsViewable;
    }
    if (children)
        XFree(children);
    return viewable;
}

namespace {

std::string LockPath(int ANumber) {
    return "/tmp/.X" + std::to_string(ANumber) + "-lock";
}

std::string SocketPath(int ANumber) {
    return "/tmp/.X11-unix/X" + std::to_string(ANumber);
}

// The process named in a display's lock file: 0 without a lock file, -1 when it cannot be read.
pid_t LockOwner(int ANumber) {
    std::ifstream lock(LockPath(ANumber));
    if (!lock)
        return access(LockPath(ANumber).c_str(), F_OK) == 0 ? -1 : 0;
    long pid = 0;
    return lock >> pid && pid > 0 ? static_cast<pid_t>(pid) : -1;
}

// The server's path, found before forking: the child of a threaded test may only make plain calls.
std::string XvfbPath() {
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    for (std::string dir; std::getline(path, dir, ':');)
        if (access((dir + "/Xvfb").c_str(), X_OK) == 0)
            return dir + "/Xvfb";
    return "/usr/bin/Xvfb";
}

} // namespace

int FreeDisplayNumber() {
    for (int n = 140; n < 240; ++n) {
        // A server killed outright leaves its lock file and socket behind; Xvfb takes over such a
        // number itself, so a lock whose process is gone does not make the number taken.
        const pid_t owner = LockOwner(n);
        const bool taken = owner < 0 || (owner > 0 && (kill(owner, 0) == 0 || errno == EPERM)) ||
                           (owner == 0 && access(SocketPath(n).c_str(), F_OK) == 0);
        if (!taken)
            return n;
    }
    return -1;
}

TPrivateXServer::TPrivateXServer(bool AWithGlx, int AWidth, int AHeight,
                                 const std::vector<std::string>& AExtraArguments) {
    const std::string program = XvfbPath();
    const std::string size = std::to_string(AWidth) + "x" + std::to_string(AHeight) + "x24";
    // Another process may take the number between the look and the start: then look again.
    for (int attempt = 0; attempt < 5 && !FReady; ++attempt) {
        const int number = FreeDisplayNumber();
        if (number < 0)
            return;
        FNumber = number;
        FName = ":" + std::to_string(number);
        std::vector<const char*> argv = {"Xvfb", FName.c_str(), "-screen",
                                         "0",    size.c_str(),  "-nolisten",
                                         "tcp",  "-noreset",    AWithGlx ? "+extension" : "-extension",
                                         "GLX"};
        for (const std::string& argument : AExtraArguments)
            argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        FPid = fork();
        if (FPid < 0)
            return;
        if (FPid == 0) {
            // The server's own chatter would only clutter the test's output.
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execv(program.c_str(), const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        for (int i = 0; i < 200 && !FReady; ++i) {
            if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
                FPid = -1;
                break;
            }
            if (Display* display = XOpenDisplay(FName.c_str())) {
                XCloseDisplay(display);
                FReady = true;
            } else {
                usleep(50000);
            }
        }
        if (!FReady)
            Kill(SIGKILL);
    }
}

TPrivateXServer::~TPrivateXServer() {
    Kill(SIGTERM);
}

void TPrivateXServer::Freeze() {
    if (FPid > 0)
        kill(FPid, SIGSTOP);
}

void TPrivateXServer::Resume() {
    if (FPid > 0)
        kill(FPid, SIGCONT);
}

void TPrivateXServer::Kill(int ASignal) {
    if (FPid <= 0)
        return;
    kill(FPid, ASignal);
    kill(FPid, SIGCONT); // a frozen server would keep the signal pending
    int status = 0;
    waitpid(FPid, &status, 0);
    // A server that could not clean up leaves files that would pile up over many runs.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && LockOwner(FNumber) == FPid) {
        unlink(SocketPath(FNumber).c_str());
        unlink(LockPath(FNumber).c_str());
    }
    FPid = -1;
}

} // namespace vorlgl::testing
