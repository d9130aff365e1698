#pragma once
// Files and folders a process removes when it must end at once (std::_Exit, possibly from a signal
// handler), without its destructors: a private temporary folder in use on another thread at that moment.

namespace vorlgl {

/// How many paths can be registered at once, and their longest length in bytes (the terminating zero
/// included).
constexpr int MaxAbruptExitPaths = 4;
constexpr int MaxAbruptExitPathBytes = 4096;

/// Registers APath (a file or an empty folder once its files are gone) for removal by
/// RemoveAbruptExitPaths. Returns its slot for UnregisterAbruptExitPath, or -1 when every slot is
/// taken or the path is too long. Any thread.
int RegisterAbruptExitPath(const char* APath);
/// Forgets slot ASlot (nothing for -1); its path is then the caller's to remove. Any thread.
void UnregisterAbruptExitPath(int ASlot);
/// Removes every registered path, files first, the latest registered first; async-signal-safe, for just
/// before an abrupt end.
void RemoveAbruptExitPaths();

} // namespace vorlgl
