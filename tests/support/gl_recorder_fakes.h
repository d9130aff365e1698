#pragma once
// The fake entry points of the recording table: one per entry of the list, with the real function's
// signature, each logging its call through the current recorder.

#include "gl/gl_api.h"

namespace vorlgl::recording {

/// Points entry AEntry of the table at its fake.
void InstallFake(int AEntry);
/// Makes entry AEntry of the table null.
void ClearEntry(int AEntry);
/// The fake of entry AEntry, as a window-system lookup hands it out.
TGLProcAddress FakeProc(int AEntry);

} // namespace vorlgl::recording
