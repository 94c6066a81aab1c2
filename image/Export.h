// Export macro of KIVImage. Libraries build with hidden visibility; only what carries
// KIV_IMAGE_API is part of the library's interface.
#pragma once

#define KIV_IMAGE_API __attribute__((visibility("default")))
