// Warnings that would repeat every frame, or for every cow and child, are logged once a run:
// the first call that makes a line logs it as a warning of the game's channel, a later call
// that makes the same line again logs nothing. Safe from any thread.
//
//     WarnOnce("No sprite '%s'; it is not drawn.", name);  // logged for each name, once
#pragma once

// True when this call logged the line.
bool WarnOnce(const char* format, ...) __attribute__((format(printf, 1, 2)));
