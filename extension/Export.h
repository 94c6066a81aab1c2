// Export macro of KIVExtension. Libraries build with hidden visibility; only what carries
// KIV_EXTENSION_API is part of the library's interface.
#pragma once

#define KIV_EXTENSION_API __attribute__((visibility("default")))
