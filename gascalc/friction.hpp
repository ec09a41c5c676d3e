// The drop law of one section: the friction factor λ by flow regime and the
// drop it gives, both ways round (drop from flow, flow from drop).
//   low pressure:          P1 − P2   = 626.1     · λ · Q²/d⁵ · ρ₀ · l   (Pa)
//   medium, high pressure: P1² − P2² = 1.2687e-4 · λ · Q²/d⁵ · ρ₀ · l   (MPa², absolute)
// Q normal m³/h, d inner diameter cm, ρ₀ kg/m³, l m with the local-loss
// surcharge; Re = Q / (9π d ν) with ν in m²/s.
#pragma once

#include <cmath>

#include "gascalc/network.hpp"

namespace gascalc {

// λ for a Reynolds number (> 0) and the relative roughness n/d:
//   Re ≤ 2000 64/Re; 2000 < Re ≤ 4000 0.0025·Re^(1/3), never below 64/Re;
//   Re > 4000 0.3164/Re^0.25 while Re·n/d < 23, else 0.11·(n/d + 68/Re)^0.25.
double friction_factor(double reynolds, double relative_roughness);

class SectionLaw {
 public:
  SectionLaw(Category category, const Gas& gas, double length_m, double inner_diameter_cm,
             double roughness_cm);

  // The drop coefficient: drop = coefficient · λ · Q·|Q| (Pa or MPa²).
  double coefficient() const { return k_; }
  double reynolds(double flow) const;
  // The normal flow that moves at `speed` m/s at normal conditions.
  double flow_at_speed(double speed) const { return speed * 3600 * area_; }
  double drop(double flow) const;

  struct Flow {
    double flow;       // the flow that gives the drop
    double slope;      // d flow / d drop, > 0 (the upper side's where the flow is held)
    bool held;         // the drop lies in a step of λ: the flow is held at the regime boundary
  };
  // `near`: a flow close to the answer (the last iteration's), to start from.
  Flow flow(double drop, double near = 0) const;

  // The drop law linearised at a flow: the drop there and d flow / d drop
  // (the inverse of the drop's slope), from the flow's own regime.
  struct Tangent {
    double drop;
    double slope;
  };
  Tangent tangent(double flow) const;
  // The drop lies in a step of λ: its flow is held at the regime boundary.
  bool within_step(double drop) const {
    const double y = std::abs(drop) / (k_ * a_ * a_);
    return (y > y_t_lo_ && y <= y_t_hi_) || (y > y_s_lo_ && y <= y_s_hi_);
  }

 private:
  double re_of(double y, double near_re, bool& held, double& dphi) const;
  double rough_re(double y, double from, double near_re) const;
  double k_;       // drop coefficient
  double area_;    // m²
  double a_;       // flow per unit of Re: Q = a·Re
  double e_;       // relative roughness n/d
  double re_s_;    // the smooth/rough boundary 23·d/n (∞ for a smooth pipe)
  // φ(Re) = λ·Re² at the regime boundaries: below and above each step
  double y_lam_, y_t_lo_, y_t_hi_, y_s_lo_, y_s_hi_;
};

}  // namespace gascalc
