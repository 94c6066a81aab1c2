// Export macro of KIVCollision. Libraries build with hidden visibility; only what carries
// KIV_COLLISION_API is part of the library's interface.
#pragma once

#define KIV_COLLISION_API __attribute__((visibility("default")))
