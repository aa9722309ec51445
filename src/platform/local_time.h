#pragma once
#include <cstdint>
#include <string>

namespace miravel {

// Local date and time of `unix_seconds` as "YYYY-MM-DD hh:mm:ss".
std::string local_time_text(std::int64_t unix_seconds);
// Local date and time now, same form.
std::string local_time_text_now();

}  // namespace miravel
