/*
 * Formats a Unix time as local calendar text in the fixed form YYYY-MM-DD hh:mm:ss; the now
 * variant floors the system clock to whole seconds first.
 */
#include "platform/local_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace miravel {

std::string local_time_text(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  // When conversion fails the zeroed tm prints as 1900-01-00 00:00:00.
  if (::localtime_r(&t, &tm) == nullptr) tm = std::tm{};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string local_time_text_now() {
  auto now = std::chrono::system_clock::now();
  auto secs = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  return local_time_text(static_cast<std::int64_t>(secs));
}

}  // namespace miravel
