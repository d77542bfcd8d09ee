// The platform seam for builds without a window: a clock from the standard library, and nowhere to
// present a frame to.
#include "effect/platform.h"

#include <chrono>

uint32_t PlatformMilliseconds()
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Wraps like the system's millisecond counter does.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void PlatformPresent(void*, const DIB_HEADER*, const unsigned char*)
{
}
