#pragma once
// `vorlgl -idle SECONDS`: waits in the user's session, starts the saver (this program again, with the
// user's other options) as a child once the session has been idle that long, waits for it to end and
// for the user's return, and again. Loads no OpenGL and opens no window.

#include "base/command_line.h"

namespace vorlgl {

/// Runs the waiter until a stop signal (which ends its saver too; the caller then ends by the
/// signal) or until the desktop goes away; AArgc and AArgv are the program's own. Returns the exit
/// status: 1 with one line on stderr when the session offers no idle source, the XScreenSaver daemon
/// runs on the X display, another waiter runs in the session or the desktop goes away; 0 after a stop.
int RunIdleSession(const TSaverOptions& AOptions, int AArgc, const char* const* AArgv);

} // namespace vorlgl
