// The friction factor by regime and the drop law it gives, both ways round.
#include <gtest/gtest.h>

#include <cmath>

#include "gascalc/friction.hpp"

namespace gascalc {
namespace {

struct FactorCase {
  double re, relative_roughness, lambda;
  const char* regime;
};

TEST(FrictionFactor, MatchesEachRegimeByHand) {
  const FactorCase cases[] = {
      {1000, 0.001, 0.064, "laminar"},
      {2000, 0.001, 0.032, "laminar, at its upper boundary"},
      {2010, 0.001, 0.031840796019900496, "transitional below 64/Re: 64/Re kept"},
      {3000, 0.001, 0.0360562392576852, "transitional"},
      {1e4, 0.001, 0.03164, "smooth: Re·n/d = 10"},
      {1e5, 0.001, 0.022269989157438864, "rough: Re·n/d = 100"},
      {5e5, 0.0005, 0.01746855429486446, "rough"},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(friction_factor(c.re, c.relative_roughness), c.lambda, 1e-15) << c.regime;
}

// A drop that fell as the flow grew would give two flows for one drop.
TEST(FrictionFactor, EveryBoundaryJoinsOrStepsUp) {
  struct Boundary {
    double re, relative_roughness;
    const char* name;
  };
  const Boundary cases[] = {
      {2000, 0.001, "laminar/transitional"},
      {4000, 0.0001, "transitional/smooth"},
      {4000, 0.01, "transitional/rough (Re·n/d = 40 at 4000)"},
      {23 / 0.002, 0.002, "smooth/rough"},
      {23 / 0.00007, 0.00007, "smooth/rough, polyethylene"},
  };
  for (const auto& b : cases) {
    const double below = friction_factor(b.re * (1 - 1e-9), b.relative_roughness);
    const double above = friction_factor(b.re * (1 + 1e-9), b.relative_roughness);
    EXPECT_GE(above / below, 0.99) << b.name;
  }
}

class DropLaw : public ::testing::TestWithParam<double> {};

TEST_P(DropLaw, RisesWithFlowAndInvertsAcrossAllRegimes) {
  const SectionLaw law(Category::low, Gas{}, 100, 5.0, GetParam() * 5.0);
  double last = 0;
  for (double re = 1; re < 1e7; re *= 1.013) {
    const double q = re * 9 * M_PI * 5.0 * Gas{}.viscosity_m2_s;
    const double d = law.drop(q);
    ASSERT_GT(d, last) << "Re " << re;
    last = d;
    const SectionLaw::Flow f = law.flow(d);
    if (!f.held) {
      ASSERT_NEAR(f.flow, q, 1e-12 * q) << "Re " << re;
      ASSERT_NEAR(law.flow(d, q * 0.9).flow, q, 1e-12 * q) << "Re " << re << ", from below";
      ASSERT_NEAR(law.flow(d, q * 1.1).flow, q, 1e-12 * q) << "Re " << re << ", from above";
    }
    ASSERT_GT(f.slope, 0);
    ASSERT_NEAR(law.flow(-d).flow, -f.flow, 1e-15 * q) << "reverse flow";
  }
}

// Linearised at a flow, the law gives that flow's drop and the slope the
// inverted law has at that drop, either way round; a drop in a step is told
// as the inversion tells it.
TEST_P(DropLaw, TangentAtAFlowAgreesWithTheLawBothWaysRound) {
  const SectionLaw law(Category::medium, Gas{}, 300, 8.2, GetParam() * 8.2);
  for (double re = 0.5; re < 1e7; re *= 1.029) {
    const double q = re * 9 * M_PI * 8.2 * Gas{}.viscosity_m2_s;
    for (double sign : {1.0, -1.0}) {
      const SectionLaw::Tangent t = law.tangent(sign * q);
      const double d = law.drop(sign * q);
      ASSERT_NEAR(t.drop, d, 1e-13 * std::abs(d)) << "Re " << re << ", sign " << sign;
      const SectionLaw::Flow f = law.flow(d);
      ASSERT_EQ(law.within_step(d), f.held) << "Re " << re;
      if (!f.held) {
        ASSERT_NEAR(t.slope, f.slope, 1e-9 * f.slope) << "Re " << re;
      }
    }
    // away from a regime's ends, the slope is the law's own derivative
    const double ends[] = {std::pow(25600.0, 0.75), 4000, GetParam() > 0 ? 23 / GetParam() : INFINITY};
    bool near_end = false;
    for (double e : ends) near_end = near_end || std::abs(re / e - 1) < 1e-4;
    const double h = 1e-7 * q, numeric = 2 * h / (law.drop(q + h) - law.drop(q - h));
    if (!near_end) {
      ASSERT_NEAR(law.tangent(q).slope, numeric, 1e-5 * numeric) << "Re " << re;
    }
  }
  EXPECT_EQ(law.tangent(0).drop, 0);
  EXPECT_NEAR(law.tangent(0).slope, law.flow(0).slope, 1e-12 * law.flow(0).slope);  // laminar at rest
}

INSTANTIATE_TEST_SUITE_P(RelativeRoughness, DropLaw,
                         ::testing::Values(0.0, 0.00007, 0.002, 0.01, 0.05));

// Drops inside a step of λ belong to the flow at the boundary.
TEST(DropLaw, DropInAStepHoldsTheFlowAtTheBoundary) {
  struct Step {
    double re, relative_roughness;
    const char* name;
  };
  const Step steps[] = {{4000, 0.0001, "Re = 4000"}, {23 / 0.002, 0.002, "Re·n/d = 23"}};
  for (const auto& s : steps) {
    const SectionLaw law(Category::medium, Gas{}, 500, 10.0, s.relative_roughness * 10.0);
    const double q = s.re * 9 * M_PI * 10.0 * Gas{}.viscosity_m2_s;
    const double lo = law.drop(q), hi = law.drop(q * (1 + 1e-12));
    ASSERT_GT(hi, lo * 1.001) << s.name << ": no step";
    const SectionLaw::Flow f = law.flow(0.5 * (lo + hi));
    EXPECT_TRUE(f.held) << s.name;
    EXPECT_NEAR(f.flow, q, 1e-12 * q) << s.name;
    EXPECT_FALSE(law.flow(lo * (1 - 1e-6)).held) << s.name;
    EXPECT_FALSE(law.flow(hi * (1 + 1e-6)).held) << s.name;
  }
}

TEST(DropLaw, NoFlowNoDrop) {
  const SectionLaw law(Category::low, Gas{}, 10, 5.0, 0.01);
  EXPECT_EQ(law.drop(0), 0);
  EXPECT_EQ(law.flow(0).flow, 0);
  EXPECT_GT(law.flow(0).slope, 0);  // laminar: finite at rest
}

}  // namespace
}  // namespace gascalc
