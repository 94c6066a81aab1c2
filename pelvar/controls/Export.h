// Export macro of PelvarControls. The library builds with hidden visibility; only what carries
// PELVAR_CONTROLS_API is part of its interface.
#pragma once

#define PELVAR_CONTROLS_API __attribute__((visibility("default")))
