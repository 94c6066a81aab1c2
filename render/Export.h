// Export macro of KIVRender. The library builds with hidden visibility; only what carries
// KIV_RENDER_API is part of its interface.
#pragma once

#define KIV_RENDER_API __attribute__((visibility("default")))
// A member of an exported class that only the library itself calls: hidden, so calls inside
// the library bind directly (and small ones inline) instead of going through the PLT.
#define KIV_RENDER_LOCAL __attribute__((visibility("hidden")))
