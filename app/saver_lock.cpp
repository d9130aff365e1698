#include "saver_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vorlgl {

namespace {

// Never through a planted link, and never handed on to a child.
int OpenLockFile(const std::string& APath, int AFlags) {
    if (APath.empty())
        return -1;
    int fd;
    do
        fd = open(APath.c_str(), AFlags | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

std::string SessionLockPath(const char* ARuntimeDir, const char* AName) {
    if (ARuntimeDir == nullptr || ARuntimeDir[0] != '/')
        return {};
    return std::string(ARuntimeDir) + "/" + AName;
}

TSaverLock::TSaverLock(const std::string& APath, bool AExclusive) {
    FFd = OpenLockFile(APath, O_CREAT);
    // Shared: savers started side by side (one per session, or a second by hand) all show as running.
    if (FFd >= 0 && flock(FFd, AExclusive ? LOCK_EX | LOCK_NB : LOCK_SH) != 0) {
        close(FFd);
        FFd = -1;
    }
}

TSaverLock::~TSaverLock() {
    if (FFd >= 0)
        close(FFd);
}

bool SaverRunning(const std::string& APath) {
    const int fd = OpenLockFile(APath, 0);
    if (fd < 0)
        return false;
    // An exclusive lock is refused while any saver holds its shared one.
    const bool running = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd); // releases the probe's own lock at once
    return running;
}

} // namespace vorlgl
