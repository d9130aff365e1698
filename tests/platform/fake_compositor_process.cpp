/*
 * Starts the test compositor as a child process with its own XDG_RUNTIME_DIR, reads the socket's
 * name from the first line it prints and opens connections to that socket. A failed step leaves
 * its reason in FProblem and the constructor still returns normally, so the destructor runs and
 * undoes the steps already taken. FSocket is set last, once the child has answered.
 */
#include "fake_compositor_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace vorlgl {

TFakeCompositorProcess::TFakeCompositorProcess(const std::vector<std::string>& ASettings) {
    char folder[] = "/tmp/vorlgl-fake-compositor-XXXXXX";
    if (!mkdtemp(folder)) {
        FProblem = "no private folder";
        return;
    }
    FFolder = folder;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        FProblem = "no pipe";
        return;
    }
    std::vector<std::string> arguments = {VORLGL_FAKE_COMPOSITOR};
    arguments.insert(arguments.end(), ASettings.begin(), ASettings.end());
    std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + FFolder};
    for (char** variable = environ; *variable; ++variable)
        if (std::string(*variable).rfind("XDG_RUNTIME_DIR=", 0) != 0)
            environment.emplace_back(*variable);
    // The pointers are taken once both string lists are complete: a list that grows may move its
    // strings and leave earlier pointers dangling.
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends close on exec; the duplicate does not, so the child holds the pipe only as
    // its standard output.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const int spawned = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's writing end closed, a child that exits early ends the read below at once
    // instead of at the timeout.
    close(pipeFds[1]);
    FOutput = pipeFds[0];
    if (spawned != 0) {
        FPid = -1;
        FProblem = std::string("cannot start ") + VORLGL_FAKE_COMPOSITOR;
        return;
    }
    // Its first line names the socket.
    std::string line;
    // The 5000 ms apply to each byte, not to the whole line.
    for (;;) {
        pollfd fd{FOutput, POLLIN, 0};
        char c = 0;
        if (poll(&fd, 1, 5000) <= 0 || read(FOutput, &c, 1) != 1) {
            FProblem = "the test compositor did not start";
            return;
        }
        if (c == '\n')
            break;
        line += c;
    }
    if (line.rfind("socket ", 0) == 0)
        FSocket = FFolder + "/" + line.substr(7);
    else
        FProblem = "the test compositor said '" + line + "'";
}

TFakeCompositorProcess::~TFakeCompositorProcess() {
    // FPid is -1 without a child, and kill(-1) would signal every process it may reach.
    if (FPid > 0) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    if (FOutput >= 0)
        close(FOutput);
    if (!FFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(FFolder, ignored);
    }
}

std::unique_ptr<TWaylandConnection> TFakeCompositorProcess::Connect(std::string& AError) const {
    const char* before = std::getenv("WAYLAND_DISPLAY");
    const std::string saved = before ? before : "";
    // An absolute path, which libwayland takes as it is, without this process's XDG_RUNTIME_DIR.
    setenv("WAYLAND_DISPLAY", FSocket.c_str(), 1);
    auto connection = std::make_unique<TWaylandConnection>();
    const bool opened = connection->Open(AError);
    if (before)
        setenv("WAYLAND_DISPLAY", saved.c_str(), 1);
    else
        unsetenv("WAYLAND_DISPLAY");
    if (!opened)
        connection.reset();
    return connection;
}

} // namespace vorlgl
