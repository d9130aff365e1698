/*
 * Starts helper processes for D-Bus tests and reads what they print. Spawn puts a child's standard
 * output on a pipe, ReadLineFrom takes lines from it under a deadline, and EndChild stops and
 * reaps the child. TPrivateBus writes a configuration into a temporary folder and learns the bus
 * address from the daemon's first line; TFakePortal is given such an address, so the bus comes
 * first. A failed start leaves an empty address or owner name.
 */
#include "support/private_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vorlgl::testing {

namespace {

/// Starts AArgs[0] (looked up on PATH) with its standard output on a pipe; the read end, or -1.
pid_t Spawn(const std::vector<std::string>& AArgs, int& AOutput, const std::string& AErrorFile = {}) {
    int pipeFds[2];
    AOutput = -1;
    // Close-on-exec keeps both pipe ends out of the started program; the copy that dup2 puts on
    // standard output does not inherit the flag and stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        if (!AErrorFile.empty()) {
            const int log = open(AErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (log >= 0)
                dup2(log, STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (const std::string& arg : AArgs)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied
        // by the fork; the parent gets a valid pid and then the end of the pipe.
        _exit(127);
    }
    // The parent must drop its own write end, or read would not report the end once the child has
    // gone.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return -1;
    }
    AOutput = pipeFds[0];
    return pid;
}

void EndChild(pid_t& APid) {
    if (APid <= 0)
        return;
    kill(APid, SIGTERM);
    int status = 0;
    // Waiting reaps the child, so no zombie stays; the -1 set next makes a second call do nothing.
    waitpid(APid, &status, 0);
    APid = -1;
}

/// The next line from AFd, waiting at most ATimeoutMs; empty at the end or on time-out. APending keeps
/// what was read past the line.
std::string ReadLineFrom(int AFd, std::string& APending, int ATimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
    for (;;) {
        if (const size_t end = APending.find('\n'); end != std::string::npos) {
            std::string line = APending.substr(0, end);
            APending.erase(0, end + 1);
            return line;
        }
        // The time left is worked out anew each round, so a line arriving in pieces does not
        // stretch the total wait. At 0 poll still reports bytes already there; a negative value
        // would wait without limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd poller{AFd, POLLIN, 0};
        if (poll(&poller, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0)
            return {};
        char buffer[512];
        const ssize_t got = read(AFd, buffer, sizeof buffer);
        if (got <= 0)
            return {};
        APending.append(buffer, static_cast<size_t>(got));
    }
}

bool OnPath(const char* AProgram) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        // The last folder has no colon after it, so npos is cut to the length: "/usr/bin:/bin"
        // gives 0 to 8, then 9 to 13, and start = 14 ends the loop.
        const size_t end = std::min(folders.find(':', start), folders.size());
        if (access((folders.substr(start, end - start) + "/" + AProgram).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

TPrivateBus::TPrivateBus() {
    if (!OnPath("dbus-daemon")) {
        FError = "dbus-daemon is not installed";
        return;
    }
    char folder[] = "/tmp/vorlgl-bus-XXXXXX";
    if (!mkdtemp(folder)) {
        FError = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    FFolder = folder;
    // A session bus's policy (anyone may talk to anyone and own any name) without its service
    // folders: nothing of the machine's is started on it.
    const std::string config = FFolder + "/bus.conf";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type>\n"
           "<listen>unix:path="
        << FFolder
        << "/bus</listen><auth>EXTERNAL</auth>\n"
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    int output = -1;
    // With --nofork the daemon keeps the pid that EndChild signals, and --print-address=1 writes
    // the address to the pipe.
    FPid = Spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"},
                 output);
    if (FPid < 0) {
        FError = "cannot start dbus-daemon";
        return;
    }
    std::string pending;
    FAddress = ReadLineFrom(output, pending, 10000);
    close(output);
    if (FAddress.empty())
        FError = "dbus-daemon did not start listening";
}

TPrivateBus::~TPrivateBus() {
    EndChild(FPid);
    if (!FFolder.empty())
        std::filesystem::remove_all(FFolder);
}

TFakePortal::TFakePortal(const std::string& ABusAddress, const std::vector<std::string>& AOptions) {
    std::vector<std::string> args = {VORLGL_FAKE_PORTAL, ABusAddress};
    args.insert(args.end(), AOptions.begin(), AOptions.end());
    FPid = Spawn(args, FOutput);
    if (FPid < 0)
        return;
    const std::string names = ReadLine(10000);
    // The first line holds both names, owner first; without a space both stay empty and Ready() is
    // false.
    const size_t space = names.find(' ');
    if (space != std::string::npos) {
        FOwner = names.substr(0, space);
        FStranger = names.substr(space + 1);
    }
}

TFakePortal::~TFakePortal() {
    EndChild(FPid);
    if (FOutput >= 0)
        close(FOutput);
}

std::string TFakePortal::ReadLine(int ATimeoutMs) {
    return FOutput < 0 ? std::string() : ReadLineFrom(FOutput, FPending, ATimeoutMs);
}

std::vector<std::string> TFakePortal::Lines() {
    // A timeout of 0 takes only what has already come; an unfinished line waits in FPending for a
    // later call.
    for (std::string line = ReadLine(0); !line.empty(); line = ReadLine(0))
        FLines.push_back(line);
    return FLines;
}

} // namespace vorlgl::testing
