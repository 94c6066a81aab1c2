// Export macro of PelvarCore. The library builds with hidden visibility; only what carries
// PELVAR_CORE_API is part of its interface.
#pragma once

#define PELVAR_CORE_API __attribute__((visibility("default")))
