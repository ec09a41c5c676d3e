#include "gascalc/friction.hpp"

#include <cmath>
#include <limits>
#include <numbers>

namespace gascalc {
namespace {

constexpr double laminar_end = 2000;
constexpr double transition_end = 4000;
// Above 2000 the transitional form stays below 64/Re up to 25600^(3/4) ≈ 2028:
// λ keeps the laminar value there, so the drop never falls as the flow grows.
const double laminar_join = std::pow(25600.0, 0.75);
// A held section's slope in Newton's system, as a fraction of the upper
// regime's. Near zero, Newton's steps where many sections had just entered or
// left a step came out a hundred times the heads' spread, and the line search
// cut them to 10⁻⁵ (an iteration lost each time); far from zero, the flat stretch is modelled as
// sloped and the last iterations converge only linearly. 10⁻⁴ was the best
// of 10⁻⁶ … 10⁻² summed over 22 generated towns of 10³ to 10⁵ nodes.
constexpr double held_slope_fraction = 1e-4;

double smooth(double re) { return 0.3164 / std::pow(re, 0.25); }
double rough(double re, double e) { return 0.11 * std::pow(e + 68 / re, 0.25); }
double phi_rough(double re, double e) { return rough(re, e) * re * re; }
double dphi_rough(double re, double e) {
  return 0.11 * std::pow(e + 68 / re, -0.75) * (2 * e * re + 119);
}

}  // namespace

double friction_factor(double re, double e) {
  if (re <= laminar_end) return 64 / re;
  if (re <= transition_end) return std::max(0.0025 * std::cbrt(re), 64 / re);
  if (re * e < 23) return smooth(re);
  return rough(re, e);
}

SectionLaw::SectionLaw(Category category, const Gas& gas, double length_m,
                       double inner_diameter_cm, double roughness_cm) {
  const double c = category == Category::low ? 626.1 : 1.2687e-4;
  k_ = c * gas.density_kg_m3 * length_m / std::pow(inner_diameter_cm, 5);
  area_ = std::numbers::pi * inner_diameter_cm * inner_diameter_cm / 4e4;
  a_ = 9 * std::numbers::pi * inner_diameter_cm * gas.viscosity_m2_s;
  e_ = roughness_cm / inner_diameter_cm;
  re_s_ = e_ > 0 ? 23 / e_ : std::numeric_limits<double>::infinity();
  y_lam_ = 64 * laminar_join;
  y_t_lo_ = 0.0025 * std::pow(transition_end, 7.0 / 3);
  const double t = transition_end;
  y_t_hi_ = (t * e_ < 23 ? smooth(t) : rough(t, e_)) * t * t;
  y_s_lo_ = y_s_hi_ = std::numeric_limits<double>::infinity();
  if (re_s_ > transition_end && std::isfinite(re_s_)) {
    y_s_lo_ = smooth(re_s_) * re_s_ * re_s_;
    y_s_hi_ = phi_rough(re_s_, e_);
  }
}

double SectionLaw::reynolds(double flow) const { return std::abs(flow) / a_; }

double SectionLaw::drop(double flow) const {
  if (flow == 0) return 0;
  return k_ * friction_factor(reynolds(flow), e_) * flow * std::abs(flow);
}

// Re for y = λ·Re², with dphi = dφ/dRe there (from y and Re: no powers).
double SectionLaw::re_of(double y, double near_re, bool& held, double& dphi) const {
  held = false;
  if (y <= y_lam_) {
    dphi = 64;
    return y / 64;
  }
  if (y <= y_t_lo_) {
    const double re = std::pow(y / 0.0025, 3.0 / 7);
    dphi = 7.0 / 3 * y / re;
    return re;
  }
  const double t = transition_end;
  const bool smooth_above_t = t * e_ < 23;
  if (y <= y_t_hi_) {  // the step at Re = 4000
    held = true;
    dphi = smooth_above_t ? 1.75 * y_t_hi_ / t : dphi_rough(t, e_);
    return t;
  }
  if (smooth_above_t) {
    if (y <= y_s_lo_) {
      const double re = std::pow(y / 0.3164, 1 / 1.75);
      dphi = 1.75 * y / re;
      return re;
    }
    if (y <= y_s_hi_) {  // the step at Re·n/d = 23
      held = true;
      dphi = dphi_rough(re_s_, e_);
      return re_s_;
    }
  }
  const double re = rough_re(y, smooth_above_t ? re_s_ : t, near_re);
  dphi = y * (2 * e_ * re + 119) / (re * (e_ * re + 68));
  return re;
}

// λ·Re² = y in the rough law is (y/0.11)⁴ = n/d·Re⁸ + 68·Re⁷: a polynomial,
// increasing and convex for Re > 0. Newton's method from an upper bound
// (either term alone) comes down to the root monotonically. A start near the
// root from below overshoots it once by little, then comes down the same way.
double SectionLaw::rough_re(double y, double from, double near_re) const {
  const double y2 = (y / 0.11) * (y / 0.11);
  const double big = y2 * y2;
  const auto upper = [&] {
    double r = std::pow(big / 68, 1.0 / 7);
    return e_ > 0 ? std::min(r, std::sqrt(std::sqrt(std::sqrt(big / e_)))) : r;
  };
  double re = near_re > from ? near_re : upper();
  for (int i = 0; i < 100; ++i) {
    const double r6 = re * re * re * re * re * re;
    const double p = (e_ * re + 68) * r6 * re - big;
    const double dp = (8 * e_ * re + 476) * r6;
    const double step = p / dp;
    if (step < -0.5 * re) {  // far below the root: start from above instead
      re = upper();
      continue;
    }
    re -= step;
    if (std::abs(step) <= 1e-15 * re) break;
  }
  return std::max(from, re);
}

SectionLaw::Tangent SectionLaw::tangent(double flow) const {
  const double re = reynolds(flow);
  double phi = 0, dphi = 64;  // φ = λ·Re², laminar below the first join
  if (re <= laminar_join) {
    phi = 64 * re;
  } else if (re <= transition_end) {
    phi = 0.0025 * std::cbrt(re) * re * re;
    dphi = 7.0 / 3 * phi / re;
  } else if (re * e_ < 23) {
    phi = smooth(re) * re * re;
    dphi = 1.75 * phi / re;
  } else {
    phi = phi_rough(re, e_);
    dphi = dphi_rough(re, e_);
  }
  return {std::copysign(k_ * a_ * a_ * phi, flow), 1 / (k_ * a_ * dphi)};
}

SectionLaw::Flow SectionLaw::flow(double drop, double near) const {
  const double y = std::abs(drop) / (k_ * a_ * a_);
  bool held = false;
  double dphi = 0;
  const double re = re_of(y, std::abs(near) / a_, held, dphi);
  const double q = std::copysign(a_ * re, drop);
  // Within a step the flow does not change with the drop. A slope of exactly
  // zero could leave a node without any conductance in Newton's system, so a
  // small fraction of the upper regime's slope stands for it.
  const double slope = (held ? held_slope_fraction : 1.0) / (k_ * a_ * dphi);
  return {drop == 0 ? 0.0 : q, slope, held};
}

}  // namespace gascalc
