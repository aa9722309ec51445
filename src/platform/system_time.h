#pragma once
#include <cstdint>

namespace miravel::platform {

// The precise wall clock as 100-nanosecond ticks since 1601-01-01 UTC (the
// Windows FILETIME count), read from the system's real-time clock.
std::int64_t system_time_filetime_ticks();

}  // namespace miravel::platform
