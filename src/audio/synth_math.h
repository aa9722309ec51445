// Branch-free elementary functions for the synthesizer's per-frame loops.
//
// They take the same arguments as the library calls they replace and are
// accurate to about one unit in the last place of a double, so the single
// precision values the engine keeps from them are, but for a rare last-bit
// rounding, the ones the library gives. Written without branches or calls so
// that loops over a stretch of frames vectorise.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace miravel::synth_math {

// Adding and removing 1.5 x 2^52 rounds to the nearest integer (ties to even)
// for |x| < 2^51.
inline constexpr double ROUND_MAGIC = 6755399441055744.0;
inline double round_nearest(double x) { return (x + ROUND_MAGIC) - ROUND_MAGIC; }

// pi in three parts; the first two have few enough bits that their products
// with a whole or half number of half-turns below 2^20 are exact.
inline constexpr double PI_1 = 0x1.921fb544p+1;
inline constexpr double PI_2 = 0x1.0b4611a6p-33;
inline constexpr double PI_3 = 0x1.3198a2e037073p-68;
inline constexpr double INV_PI = 0.31830988618379067154;

// k! as a double; exact up to 22!, so 1 / k! rounds as the written constant would.
constexpr double factorial(int k) { return k <= 1 ? 1.0 : k * factorial(k - 1); }

// Series coefficients, highest power first, fixed when compiling.
// The sine's terms +-1 / k! for odd k from Top down to 3.
template <int Top>
inline constexpr auto SIN_TERMS = [] {
  std::array<double, (Top - 1) / 2> c{};
  for (int i = 0, k = Top; k >= 3; k -= 2, ++i) c[i] = (k % 4 == 1 ? 1.0 : -1.0) / factorial(k);
  return c;
}();
// 1 / k! for k from Top down to 1.
template <int Top>
inline constexpr auto EXP_TERMS = [] {
  std::array<double, Top> c{};
  for (int i = 0, k = Top; k >= 1; --k, ++i) c[i] = 1.0 / factorial(k);
  return c;
}();
// 1 / j for odd j from Top down to 3 (the atanh series).
template <int Top>
inline constexpr auto ATANH_TERMS = [] {
  std::array<double, (Top - 1) / 2> c{};
  for (int i = 0, j = Top; j >= 3; j -= 2, ++i) c[i] = 1.0 / j;
  return c;
}();

// Horner's rule over coefficients highest power first: c0 x^(n-1) + ... + c(n-1).
template <std::size_t N>
inline double horner(const std::array<double, N>& c, double x) {
  double p = c[0];
  for (std::size_t i = 1; i < N; ++i) p = c[i] + x * p;
  return p;
}

// The sine's Taylor terms in z = r^2 from the Top-th power down to the third,
// as p in sin r = r + r (z p).
template <int Top>
inline double sin_series_p(double z) {
  return horner(SIN_TERMS<Top>, z);
}

// 2^x for |x| <= 1: the Taylor series of e^(x ln 2) to the Top-th power.
template <int Top>
inline double exp2_series(double x) {
  constexpr double LN2 = 0.693147180559945309417232121458;
  const double y = x * LN2;
  return 1.0 + y * horner(EXP_TERMS<Top>, y);
}

// x^e for a finite x in [0, 1] and an exponent e in (0, 1] that is a single
// precision value (so that e times a whole exponent is exact): 0 for x = 0, not a
// number for x < 0 (as the library's pow). For x = 0 or below 2^-1022 the
// result is 0 (the callers round it to single precision, where that is 0 too).
// log2 of the mantissa comes from the atanh series to the AtanhTop-th power,
// 2^x from the series to the Exp2Top-th.
template <int AtanhTop, int Exp2Top>
inline double pow_series(double x, double e) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  // Biased exponent as a double, and the mantissa in [1, 2).
  const double biased = std::bit_cast<double>((bits >> 52) | 0x4330000000000000ull) - 4503599627370496.0;
  double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  double k = biased - 1023.0;
  // Mantissa in [sqrt(1/2), sqrt(2)).
  const bool high = m > 1.4142135623730951;
  m = high ? 0.5 * m : m;
  k = high ? k + 1.0 : k;
  // log2(m) = 2 / ln 2 x atanh(u), u = (m - 1) / (m + 1), |u| < 0.172.
  const double u = (m - 1.0) / (m + 1.0);
  const double u2 = u * u;
  const double s = horner(ATANH_TERMS<AtanhTop>, u2);
  constexpr double TWO_OVER_LN2 = 2.88539008177792681471984936200;
  const double log2m = TWO_OVER_LN2 * (u + u * u2 * s);
  // x^e = 2^(e k) x 2^(e log2 m), split into a whole power of two and a rest.
  const double ek = e * k;
  const double whole = round_nearest(ek);
  const double rest = (ek - whole) + e * log2m;  // |rest| <= 0.5 + 0.5 e
  const double scale = std::bit_cast<double>((std::bit_cast<std::uint64_t>(whole + ROUND_MAGIC) + 1023ull) << 52);
  const double v = exp2_series<Exp2Top>(rest) * scale;
  const bool normal = x >= 0x1p-1022;
  const bool zero = (x >= 0.0) & !normal;  // zero or subnormal
  const double nan = std::bit_cast<double>(0x7FF8000000000000ull);
  const double w = normal ? v : nan;  // negative or not a number: not a number
  return zero ? 0.0 : w;
}

// sin(r) for |r| <= pi / 2 (Taylor series to the 21st power; the first left
// out term is below 2e-18).
inline double sin_kernel(double r) {
  const double z = r * r;
  return r + r * (z * sin_series_p<21>(z));
}

// sin(x) (Cos false) or cos(x) = sin(x + pi / 2) (Cos true) for |x| < 3e6:
// x less a whole number n of half-turns, exactly, and the sign of n's parity.
template <bool Cos>
inline double sin_half_turns(double x) {
  const double n = round_nearest(x * INV_PI + (Cos ? 0.5 : 0.0));
  const double m = Cos ? n - 0.5 : n;
  const double r = ((x - m * PI_1) - m * PI_2) - m * PI_3;
  const double s = sin_kernel(r);
  const bool odd = n - 2.0 * round_nearest(n * 0.5) != 0.0;
  return odd ? -s : s;
}
inline double sin_rad(double x) { return sin_half_turns<false>(x); }
inline double cos_rad(double x) { return sin_half_turns<true>(x); }

// 2^x for |x| <= 1 (Taylor series of e^(x ln 2) to the 15th power).
inline double exp2_unit(double x) { return exp2_series<15>(x); }

// e^x for x <= 0 (and up to about 709): x less a whole number k of ln 2 (in two
// parts; k ln 2 is exact for the first), then 2^k x 2^f with |f| <= 1/2. The
// power of two is built from bits, so below the normal range (x under about
// -708.4, where e^x is at most a few times 1e-308) the result is 0. Not a number
// stays not a number.
inline double exp_neg(double x) {
  constexpr double LOG2E = 1.44269504088896340736;
  constexpr double LN2_HI = 0x1.62e42feep-1;
  constexpr double LN2_LO = 0x1.a39ef35793c76p-33;
  const double k = round_nearest(x * LOG2E);
  const double r = (x - k * LN2_HI) - k * LN2_LO;  // |r| <= ln 2 / 2, nearly
  const double scale = std::bit_cast<double>((std::bit_cast<std::uint64_t>(k + ROUND_MAGIC) + 1023ull) << 52);
  const double v = exp2_unit(r * LOG2E) * scale;
  return k < -1022.0 ? 0.0 : v;
}

// pow_series with series long enough for a double's last place.
inline double pow_unit(double x, double e) { return pow_series<23, 15>(x, e); }

// ---- Shorter forms for results kept in single precision -------------------
// Within about 1e-11 of the value (far below a single-precision unit, so the
// rounded results are, but for a rare last bit, those of the forms above).

// sin(x) (Cos false) or cos(x) (Cos true) for |x| < 1e4: two parts of pi
// suffice there, and the series stops at the 15th power (below 6e-12 at pi / 2).
template <bool Cos>
inline double sin_half_turns_single(double x) {
  const double n = round_nearest(x * INV_PI + (Cos ? 0.5 : 0.0));
  const double m = Cos ? n - 0.5 : n;
  const double r = (x - m * PI_1) - m * PI_2;
  const double z = r * r;
  const double s = r + r * (z * sin_series_p<15>(z));
  const bool odd = n - 2.0 * round_nearest(n * 0.5) != 0.0;
  return odd ? -s : s;
}
inline double sin_rad_single(double x) { return sin_half_turns_single<false>(x); }
inline double cos_rad_single(double x) { return sin_half_turns_single<true>(x); }

// 2^x for |x| <= 1 (series to the 13th power: below 7e-14).
inline double exp2_unit_single(double x) { return exp2_series<13>(x); }

// pow_unit with the shorter series (atanh to the 15th power: below 3e-13).
inline double pow_unit_single(double x, double e) { return pow_series<15, 13>(x, e); }

}  // namespace miravel::synth_math
