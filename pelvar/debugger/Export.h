// Export macro of PelvarDebugger. The library builds with hidden visibility; only what carries
// PELVAR_DEBUGGER_API is part of its interface.
#pragma once

#define PELVAR_DEBUGGER_API __attribute__((visibility("default")))
