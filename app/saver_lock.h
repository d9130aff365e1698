#pragma once
// Which savers run in the user's session: each full-screen saver holds a shared lock on one file in
// XDG_RUNTIME_DIR for as long as it runs, so that the idle waiter can tell that one is already
// running, whoever started it (a waiter, swayidle, the user), and starts no second one.

#include <string>

namespace vorlgl {

/// The lock file AName ("vorlgl-saver.lock", "vorlgl-idle.lock") in ARuntimeDir (XDG_RUNTIME_DIR);
/// empty without one.
std::string SessionLockPath(const char* ARuntimeDir, const char* AName);

/// A lock on a lock file, released when the object goes (or the process ends, however it ends).
/// Shared (a running saver's: it waits only while a waiter's probe holds the file for a moment) or
/// exclusive (the one idle waiter of a session's: not taken while another holds it). Without a
/// runtime folder, or where the file cannot be opened, nothing is held.
class TSaverLock {
public:
    TSaverLock(const std::string& APath, bool AExclusive);
    ~TSaverLock();
    TSaverLock(const TSaverLock&) = delete;
    TSaverLock& operator=(const TSaverLock&) = delete;

    bool Held() const { return FFd >= 0; }

private:
    int FFd = -1;
};

/// True while some process holds the lock file at APath (a saver runs); false when none does, the
/// file is not there or APath is empty.
bool SaverRunning(const std::string& APath);

} // namespace vorlgl
