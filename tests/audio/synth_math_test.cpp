// The synthesizer's own elementary functions against the library's.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "audio/synth_math.h"

namespace miravel::synth_math {
namespace {

// Distance in units of the last place of `want`.
double ulps(double got, double want) {
  if (got == want) return 0.0;
  const double a = std::fabs(want);
  return std::fabs(got - want) / (std::nextafter(a, INFINITY) - a);
}

TEST(SynthMath, AgreesWithTheLibraryToAFewUnitsInTheLastPlace) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst_sin = 0.0, worst_cos = 0.0, worst_exp2 = 0.0, worst_pow = 0.0;
  for (int i = 0; i < 200000; ++i) {
    // Carrier phases (one turn) and the modulation clock's arguments (up to 2e6 rad).
    const double x = i % 2 ? 6.283185307179586 * unit(gen) : 2.1e6 * unit(gen);
    worst_sin = std::max(worst_sin, ulps(sin_rad(x), std::sin(x)));
    worst_cos = std::max(worst_cos, ulps(cos_rad(x), std::cos(x)));
    const double e = 2.0 * unit(gen) - 1.0;
    worst_exp2 = std::max(worst_exp2, ulps(exp2_unit(e), std::exp2(e)));
    const double b = std::pow(unit(gen), 1.0 + 40.0 * unit(gen));
    worst_pow = std::max(worst_pow, ulps(pow_unit(b, 0.8f), std::pow(b, double{0.8f})));
  }
  // Near the zeros of sine and cosine the absolute error is what counts.
  EXPECT_LE(worst_sin, 4.0);
  EXPECT_LE(worst_exp2, 4.0);
  EXPECT_LE(worst_pow, 4.0);
  EXPECT_LE(worst_cos, 4.0);
  EXPECT_LE(std::fabs(cos_rad(1.5707963267948966)), 1e-16);
  EXPECT_EQ(sin_rad(0.0), 0.0);
  EXPECT_EQ(cos_rad(0.0), 1.0);
}

TEST(SynthMath, PowerEdgesMatchTheLibrary) {
  EXPECT_EQ(pow_unit(0.0, 0.8), 0.0);
  EXPECT_EQ(pow_unit(1.0, 0.8), 1.0);
  EXPECT_TRUE(std::isnan(pow_unit(-8.742278e-8, 0.8)));  // sin(pi) in single precision
  EXPECT_TRUE(std::isnan(pow_unit(std::nan(""), 0.8)));
  EXPECT_EQ(pow_unit(1e-320, 0.8), 0.0);  // below the normal range
  EXPECT_LE(ulps(pow_unit(1e-40, 0.8f), std::pow(1e-40, double{0.8f})), 4.0);
  EXPECT_EQ(static_cast<float>(pow_unit(0.25, 0.5)), 0.5f);
}

TEST(SynthMath, FallingExponentialMatchesTheLibrary) {
  // Decays of struck sounds: e^x from 0 down to where doubles end.
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst = 0.0;
  for (int i = 0; i < 200000; ++i) {
    const double x = i % 2 ? -60.0 * unit(gen) : -708.0 * unit(gen);
    worst = std::max(worst, ulps(exp_neg(x), std::exp(x)));
  }
  EXPECT_LE(worst, 4.0);
  EXPECT_EQ(exp_neg(0.0), 1.0);
  EXPECT_EQ(exp_neg(-0.0), 1.0);
  EXPECT_LE(ulps(exp_neg(-1e-300), 1.0), 1.0);
  EXPECT_LE(ulps(exp_neg(-708.0), std::exp(-708.0)), 4.0);
  EXPECT_EQ(exp_neg(-709.0), 0.0);  // below the normal range
  EXPECT_EQ(exp_neg(-1e6), 0.0);
  EXPECT_EQ(exp_neg(-INFINITY), 0.0);
  EXPECT_TRUE(std::isnan(exp_neg(std::nan(""))));
}

TEST(SynthMath, ShortFormsStayFarBelowASinglePrecisionUnit) {
  // Their arguments in the engine: angles of up to a turn, exponents in [-1, 1],
  // envelope bases in [0, 1]; the error allowed is about 1e-11 of the value.
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst_trig = 0.0, worst_exp2 = 0.0, worst_pow = 0.0;
  for (int i = 0; i < 100000; ++i) {
    const double x = static_cast<double>(static_cast<float>(6.283185307179586 * unit(gen)));
    worst_trig = std::max(worst_trig, std::fabs(sin_rad_single(x) - std::sin(x)));
    worst_trig = std::max(worst_trig, std::fabs(cos_rad_single(x) - std::cos(x)));
    const double e = 2.0 * unit(gen) - 1.0;
    worst_exp2 = std::max(worst_exp2, std::fabs(exp2_unit_single(e) / std::exp2(e) - 1.0));
    const double b = std::pow(unit(gen), 1.0 + 40.0 * unit(gen));
    worst_pow = std::max(worst_pow, std::fabs(pow_unit_single(b, 0.8f) / std::pow(b, double{0.8f}) - 1.0));
  }
  EXPECT_LE(worst_trig, 1e-11);
  EXPECT_LE(worst_exp2, 1e-12);
  EXPECT_LE(worst_pow, 1e-12);
  EXPECT_EQ(pow_unit_single(0.0, 0.8), 0.0);
  EXPECT_EQ(pow_unit_single(1.0, 0.8), 1.0);
  EXPECT_TRUE(std::isnan(pow_unit_single(-8.742278e-8, 0.8)));
}

}  // namespace
}  // namespace miravel::synth_math
