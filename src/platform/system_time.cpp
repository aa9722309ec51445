/*
 * Reads CLOCK_REALTIME and shifts it by the Unix epoch's tick count into 100-nanosecond ticks; a
 * failed read gives 0.
 */
#include "platform/system_time.h"

#include <ctime>

namespace miravel::platform {

std::int64_t system_time_filetime_ticks() {
  constexpr std::int64_t UNIX_EPOCH_TICKS = 116444736000000000LL;
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return 0;
  return UNIX_EPOCH_TICKS + static_cast<std::int64_t>(ts.tv_sec) * 10000000LL +
         static_cast<std::int64_t>(ts.tv_nsec) / 100;
}

}  // namespace miravel::platform
