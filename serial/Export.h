// Export macro of KIVSerial. The library builds with hidden visibility; only what carries
// KIV_SERIAL_API is part of its interface.
#pragma once

#define KIV_SERIAL_API __attribute__((visibility("default")))
