#pragma once
// Whether the program is being stopped, for the platform's waits on other processes (a compositor
// that never answers, say): the program says once how to ask, and every such wait asks while it
// waits and gives up when told. Includes no window-system header.

#include <functional>

namespace vorlgl {

/// Sets how StopRequested finds out; AQuery is asked from inside waits, so it must be quick (reading
/// the flag a signal handler sets). An empty one (the default) never asks for a stop.
void SetStopQuery(std::function<bool()> AQuery);

/// True once the program is being stopped: a wait that sees it gives up at once.
bool StopRequested();

} // namespace vorlgl
