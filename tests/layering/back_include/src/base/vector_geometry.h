#pragma once
// Stand-in for a base header: a layer may always use the layers below it.
