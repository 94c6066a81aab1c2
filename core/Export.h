// Export macro of KIVCore. Libraries build with hidden visibility; only what carries
// KIV_CORE_API is part of the library's interface.
#pragma once

#define KIV_CORE_API __attribute__((visibility("default")))
// A member of an exported class that only the library itself calls: hidden, so calls inside
// the library bind directly (and small ones inline) instead of going through the PLT.
#define KIV_CORE_LOCAL __attribute__((visibility("hidden")))
