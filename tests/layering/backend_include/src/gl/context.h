#pragma once
// Stand-in for the engine's context: the backends build on it.
