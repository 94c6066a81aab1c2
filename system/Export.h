// Export macro of KIVSystem. Libraries build with hidden visibility; only what carries
// KIV_SYSTEM_API is part of the library's interface.
#pragma once

#define KIV_SYSTEM_API __attribute__((visibility("default")))
