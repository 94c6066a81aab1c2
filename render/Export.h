// Export macro of KIVRender. The library builds with hidden visibility; only what carries
// KIV_RENDER_API is part of its interface.
#pragma once

#define KIV_RENDER_API __attribute__((visibility("default")))
