#pragma once
// How setting texts become values and values become texts. Numbers are
// parsed and printed without the C locale.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "settings/schema.h"

namespace miravel {

// --- Parsing -------------------------------------------------------------
// A decimal float (optional sign, digits with optional point, optional
// exponent; inf / infinity / nan in any case) covering the whole text.
// Values beyond the float range become infinities (or zero when tiny).
std::optional<float> parse_setting_number(std::string_view text);
// Unsigned 64-bit decimal: optional '+', then digits only.
std::optional<std::uint64_t> parse_whole_number(std::string_view text);

// Iterator steps over a text split at ',' starting at byte `pos`.
// The next trimmed piece that parses as a number other than NaN (others
// are skipped).
std::optional<float> next_list_float(std::string_view text, std::size_t& pos);
// The next trimmed piece (empty pieces included).
std::optional<std::string_view> next_list_word(std::string_view text, std::size_t& pos);

// Index of the row equal to `text`, or nothing.
std::optional<std::size_t> choice_index(std::string_view text, std::span<const std::string_view> rows);
// Bit k set for each listed piece equal to row k (repeats and unknown
// pieces ignored).
std::uint64_t list_mask(std::string_view text, std::span<const std::string_view> rows);

// --- Reading a key through a scope ---------------------------------------
// Number limited to lo..hi; absent, unparsable or NaN gives `def`.
float read_number(const IniScope& s, std::string_view section, std::string_view key, float def, float lo, float hi);
// File holds 0..100, the result is 0..1.
float read_percent(const IniScope& s, std::string_view section, std::string_view key, float def);
std::uint64_t read_choice(const IniScope& s, std::string_view section, std::string_view key,
                          std::span<const std::string_view> rows, std::uint64_t def);
// On only for exactly "1".
bool read_switch_off_default(const IniScope& s, std::string_view section, std::string_view key);
// Off only for exactly "0".
bool read_switch_on_default(const IniScope& s, std::string_view section, std::string_view key);
// True (turning left) only for "左旋".
bool read_spin_left(const IniScope& s, std::string_view section, std::string_view key);
// The value as it stands, empty when absent.
std::string read_text(const IniScope& s, std::string_view section, std::string_view key);
std::optional<std::uint64_t> read_whole_number(const IniScope& s, std::string_view section, std::string_view key);

// --- Written forms ---------------------------------------------------------
// Rounding rule of every rounded form: the exact value of the float times
// 10^decimals, rounded half away from zero (0.125 as a percent is 13,
// 2.5 as a whole number is 3). Non-finite values are written "0".
std::string write_whole(float v);                // 299.6 -> "300"
std::string write_fixed(float v, int decimals);  // (0.8, 2) -> "0.80"
std::string write_shortest(float v);             // 852, 0.5, 7.5; never an exponent
std::string write_percent(float v);              // 0.35 -> "35"
std::string write_switch(bool on);               // "1" / "0"
std::string write_spin(bool left);               // "左旋" / "右旋"
std::string write_list(std::uint64_t mask, std::span<const std::string_view> rows);

}  // namespace miravel
