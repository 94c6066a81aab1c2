// Export macro of KIVAudio. Libraries build with hidden visibility; only what carries
// KIV_AUDIO_API is part of the library's interface.
#pragma once

#define KIV_AUDIO_API __attribute__((visibility("default")))
