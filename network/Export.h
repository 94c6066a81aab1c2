// Export macro of KIVNetwork. Libraries build with hidden visibility; only what carries
// KIV_NETWORK_API is part of the library's interface.
#pragma once

#define KIV_NETWORK_API __attribute__((visibility("default")))
