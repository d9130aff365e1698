#include "base/abrupt_exit.h"

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace vorlgl {

namespace {

// A slot's path is written while the slot is claimed and published by marking it in use, so a signal
// handler on another thread sees either nothing or the whole path.
enum TSlotState : int { ssFree, ssClaimed, ssInUse };

struct TSlot {
    std::atomic<int> State{ssFree};
    char Path[MaxAbruptExitPathBytes] = {};
};

TSlot GSlots[MaxAbruptExitPaths];

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");

} // namespace

int RegisterAbruptExitPath(const char* APath) {
    const size_t length = std::strlen(APath);
    if (length >= static_cast<size_t>(MaxAbruptExitPathBytes))
        return -1;
    for (int i = 0; i < MaxAbruptExitPaths; ++i) {
        int expected = ssFree;
        if (GSlots[i].State.compare_exchange_strong(expected, ssClaimed, std::memory_order_acquire)) {
            std::memcpy(GSlots[i].Path, APath, length + 1);
            GSlots[i].State.store(ssInUse, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void UnregisterAbruptExitPath(int ASlot) {
    if (ASlot >= 0 && ASlot < MaxAbruptExitPaths)
        GSlots[ASlot].State.store(ssFree, std::memory_order_release);
}

void RemoveAbruptExitPaths() {
    // Files first (a folder goes only once empty); unlink refuses a folder and rmdir a file, so each
    // pass takes what it can.
    for (const bool folders : {false, true})
        for (int i = MaxAbruptExitPaths - 1; i >= 0; --i)
            if (GSlots[i].State.load(std::memory_order_acquire) == ssInUse) {
                if (folders)
                    rmdir(GSlots[i].Path);
                else
                    unlink(GSlots[i].Path);
            }
}

} // namespace vorlgl
