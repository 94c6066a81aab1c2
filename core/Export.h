// Export macro of KIVCore. Libraries build with hidden visibility; only what carries
// KIV_CORE_API is part of the library's interface.
#pragma once

#define KIV_CORE_API __attribute__((visibility("default")))
