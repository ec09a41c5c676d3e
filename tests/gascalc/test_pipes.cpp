// Pipes whose answer is known by hand: one pipe in each regime and pressure
// class, pipes in series and in parallel against their closed forms.
#include <gtest/gtest.h>

#include <cmath>

#include "gascalc/calculate.hpp"
#include "netcheck.hpp"

namespace gascalc {
namespace {

// Every solved network balances at every node and keeps the loop law.
void expect_consistent(const Network& net, const Outcome& out) {
  // One check covers the balance, the loop law, the pressure law and the non-return rule, and
  // w.where is printed with each failure, so a break in a test that solves several networks can be
  // traced to its place.
  const test::Worst w = test::check(net, out);
  EXPECT_LE(w.imbalance, 1e-9) << w.where;
  EXPECT_LE(w.loop, 1e-9) << w.where;
  EXPECT_LE(w.pressure_law, 1e-9) << w.where;
  EXPECT_LE(w.non_return, 1e-9) << w.where;
}

// The source stays at node 1 and the load at node 2 whichever way the section is drawn. With
// `reversed` only the section's end nodes swap, so the gas runs against the section's own
// direction and the signs of its flow and drop turn over, while the node pressures must not
// change.
Network pipe(Category c, double p1, double d_cm, double n_cm, double l_m, double local, double q,
             bool reversed = false) {
  Network net;
  net.category = c;
  net.local_loss_percent = local;
  net.nodes = {{1, 0}, {2, q}};
  net.sections = {{7, reversed ? 2 : 1, reversed ? 1 : 2, l_m, d_cm, n_cm}};
  net.sources = {{1, p1}};
  return net;
}

// drop_kpa is the size of the drop along the gas, so it stays positive; the test puts the sign on
// it for a reversed section.
struct PipeCase {
  Category category;
  double p1_kpa, d_cm, n_cm, l_m, local_percent, q_m3_h, drop_kpa, lambda;
  const char* regime;
};

// The drop worked out from the formulas with ρ₀ = 0.73 kg/m³, ν = 14.3e-6 m²/s.
const PipeCase pipe_cases[] = {
    {Category::low, 3.0, 5, 0.01, 100, 0, 2, 0.0037846431431, 0.0646916759227, "laminar, Re 989"},
    {Category::low, 3.0, 5, 0.01, 100, 0, 4.07, 0.00770174879622, 0.0317895213379, "64/Re kept, Re 2013"},
    {Category::low, 3.0, 5, 0.01, 100, 0, 6, 0.0189166107394, 0.0359272754901, "transitional, Re 2968"},
    {Category::low, 3.0, 5, 0.01, 100, 10, 15, 0.12340422006, 0.0340908842447, "smooth, Re 7420, +10 %"},
    {Category::low, 3.0, 5, 0.01, 100, 0, 50, 1.05586607637, 0.0288770141637, "rough, Re 24733"},
    {Category::medium, 300, 10, 0.01, 1000, 0, 2, 0.000597164940374, 0.129383351845, "laminar, Re 495"},
    {Category::medium, 300, 10, 0.01, 1000, 0, 10, 0.0039011103584, 0.0338088606557, "transitional"},
    {Category::medium, 300, 10, 0.0007, 1000, 5, 500, 5.14343099166, 0.0168723695343, "smooth, PE"},
    {Category::medium, 300, 10, 0.01, 1000, 0, 500, 6.34614721545, 0.0218256482064, "rough"},
    {Category::high, 600, 20, 0.01, 2000, 10, 5000, 19.9008653389, 0.0172870482919, "rough, high"},
};

TEST(SinglePipe, MatchesTheFormulaByHandInEveryRegime) {
  for (const PipeCase& c : pipe_cases)
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.regime) + (reversed ? ", entered from its far end" : ""));
      const Network net = pipe(c.category, c.p1_kpa, c.d_cm, c.n_cm, c.l_m, c.local_percent,
                               c.q_m3_h, reversed);
      const Outcome out = calculate(net);
      ASSERT_TRUE(out.ok) << out.errors.at(0).text;
      expect_consistent(net, out);
      const double drop = c.drop_kpa;
      // The first term holds the drop itself to 1e-9. The second allows for rounding when a small
      // drop is the difference of two large pressures: at 300 kPa with a drop of 0.0006 kPa it
      // gives 3e-10 against 6e-13 from the first.
      EXPECT_NEAR(out.nodes[1].pressure_kpa, c.p1_kpa - drop, 1e-9 * drop + 1e-12 * c.p1_kpa);
      const SectionResult& s = out.sections[0];
      EXPECT_DOUBLE_EQ(s.flow_m3_h, reversed ? -c.q_m3_h : c.q_m3_h);
      EXPECT_NEAR(s.dp_kpa, reversed ? -drop : drop, 1e-9 * drop + 1e-12 * c.p1_kpa);
      EXPECT_NEAR(s.lambda, c.lambda, 1e-9 * c.lambda);
      // Re = v·d/ν with q in m³/h and d in cm: 4/(3600·0.01) leaves the 9 below the line. For q =
      // 2 and d = 5 this is 989. It stays positive for a reversed section, as the velocity below
      // does.
      EXPECT_NEAR(s.reynolds, c.q_m3_h / (9 * M_PI * c.d_cm * 14.3e-6), 1e-9 * s.reynolds);
      // Velocity at the mean absolute pressure, the gas taken at 0 °C.
      const double mean_abs = c.p1_kpa - drop / 2 + 101.325;
      // The flow is counted at 101.325 kPa, so it shrinks by the pressure ratio, and 4e4 turns cm²
      // into m² along with the quarter of π·d²/4. In the rough medium case 500 m³/h at a mean of
      // 398.15 kPa absolute through 10 cm gives about 4.5 m/s.
      const double v = c.q_m3_h / 3600 * 101.325 / mean_abs / (M_PI * c.d_cm * c.d_cm / 4e4);
      EXPECT_NEAR(s.velocity_m_s, v, 1e-9 * v);
      ASSERT_EQ(out.sources.size(), 1u);
      EXPECT_NEAR(out.sources[0].flow_m3_h, c.q_m3_h, 1e-12 * c.q_m3_h);
      EXPECT_EQ(out.summary.lowest_node, 2);
    }
}

// Independent of the library: the drop law written out again.
double lambda_by_hand(double re, double e) {
  if (re <= 2000) return 64 / re;
  // The larger value wins because the cube root starts out below the laminar curve: at Re 2013 it
  // gives 0.03157 against 0.03179 from 64/Re. The two cross near Re 2024.
  if (re <= 4000) return std::max(0.0025 * std::cbrt(re), 64 / re);
  // Re·e decides between smooth and rough. With e = 0.01/5 = 0.002, Re 7420 gives 14.8 and stays
  // smooth, while Re 24733 gives 49.5 and takes the roughness into account.
  return re * e < 23 ? 0.3164 / std::pow(re, 0.25) : 0.11 * std::pow(e + 68 / re, 0.25);
}
double head_drop_by_hand(Category c, double q, double d, double n, double l) {
  const double re = q / (9 * M_PI * d * 14.3e-6);
  // The result is in Pa for low pressure, but for the other categories it is a difference of
  // squared absolute pressures in MPa², so callers must keep their head in the matching unit. The
  // sign of q is lost in q·q, and Re needs q above zero.
  return (c == Category::low ? 626.1 : 1.2687e-4) * lambda_by_hand(re, n / d) * q * q /
         std::pow(d, 5) * 0.73 * l;
}

TEST(PipesInSeries, DropsAddAlongTheLine) {
  for (Category c : {Category::low, Category::medium}) {
    const bool low = c == Category::low;
    Network net;
    net.category = c;
    net.local_loss_percent = 10;
    const double loads[] = {0, 3, 5, 1.5};
    const double d[] = {8.2, 5.0, 4.0}, len[] = {120, 75, 300};
    const double scale = low ? 1 : 20;
    for (int i = 0; i < 4; ++i) net.nodes.push_back({i + 1, loads[i] * scale});
    for (int i = 0; i < 3; ++i) net.sections.push_back({i + 1, i + 1, i + 2, len[i], d[i], 0.01});
    net.sources = {{1, low ? 2.0 : 150.0}};
    const Outcome out = calculate(net);
    ASSERT_TRUE(out.ok);
    expect_consistent(net, out);
    // Low pressure starts from 2 kPa gauge as 2000 Pa; medium from 150 + 101.325 kPa absolute,
    // squared in MPa.
    double head = low ? 2000 : std::pow(0.251325, 2);
    double behind = (3 + 5 + 1.5) * scale;
    for (int i = 0; i < 3; ++i) {
      // Each pipe carries all the load beyond it: 9.5, then 6.5, then 1.5 times the scale. The
      // factor 1.1 is the 10 % local loss, taken as added length.
      head -= head_drop_by_hand(c, behind, d[i], 0.01, len[i] * 1.1);
      behind -= loads[i + 1] * scale;
      const double p = low ? head / 1000 : std::sqrt(head) * 1000 - 101.325;
      EXPECT_NEAR(out.nodes[i + 1].pressure_kpa, p, 1e-9 * (low ? 2.0 : 150.0)) << "node " << i + 2;
    }
  }
}

// Two pipes between the same nodes carry the same drop; where λ follows a
// power of Re the split has a closed form.
TEST(PipesInParallel, SplitAsTheirClosedForms) {
  struct Case {
    double d1, d2, l1, l2, n, q;
    double share1;  // of the total, in pipe 1
    const char* regime;
  };
  // Laminar λ goes as d/q, so the drop goes as q·l/d⁴. Diameters 10 and 8.2 give a ratio of 2.21,
  // which puts 0.689 of the flow in pipe 1.
  const double r_l = std::pow(10.0 / 8.2, 4);         // laminar: q ∝ d⁴/l
  const double r_s = std::pow(10.0 / 8.2, 4.75 / 1.75);  // smooth: q ∝ (d^4.75/l)^(1/1.75)
  const double r_len = std::pow(2.0, 1 / 1.75);
  const Case cases[] = {
      {10, 10, 300, 300, 0.01, 40, 0.5, "identical pipes"},
      {10, 8.2, 300, 300, 0.01, 1.0, r_l / (1 + r_l), "laminar, diameters"},
      {10, 10, 150, 300, 0.01, 1.0, 2.0 / 3, "laminar, lengths"},
      {10, 8.2, 300, 300, 0, 60, r_s / (1 + r_s), "smooth, diameters"},
      {10, 10, 150, 300, 0, 60, r_len / (1 + r_len), "smooth, lengths"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.regime);
    Network net;
    net.nodes = {{1, 0}, {2, c.q}};
    // The second section is drawn from 2 to 1, so its flow comes out negative although both pipes
    // carry gas towards node 2.
    net.sections = {{1, 1, 2, c.l1, c.d1, c.n}, {2, 2, 1, c.l2, c.d2, c.n}};
    net.sources = {{1, 3.0}};
    const Outcome out = calculate(net);
    ASSERT_TRUE(out.ok);
    expect_consistent(net, out);
    EXPECT_NEAR(out.sections[0].flow_m3_h, c.share1 * c.q, 1e-9 * c.q);
    EXPECT_NEAR(out.sections[1].flow_m3_h, -(1 - c.share1) * c.q, 1e-9 * c.q);
    // The closed forms need λ to follow the same power of Re in both pipes, so neither may fall in
    // the band from 2000 to 4000. Zero roughness in the smooth cases keeps Re·n/d at 0, below the
    // limit of 23.
    const bool laminar = out.sections[0].reynolds < 2000 && out.sections[1].reynolds < 2000;
    const bool smooth = out.sections[0].reynolds > 4000 && out.sections[1].reynolds > 4000;
    EXPECT_TRUE(c.q < 10 ? laminar : smooth || c.d1 == c.d2) << "not the regime assumed";
  }
}

// Two sources at different pressures and no load, the lower one allowed to
// take gas: the flow between them is the one whose drop is their difference.
TEST(TwoSources, FlowBetweenThemGivesTheirDifference) {
  Network net;
  net.category = Category::medium;
  net.nodes = {{1, 0}, {2, 0}, {3, 0}};
  net.sections = {{1, 1, 2, 400, 15, 0.01}, {2, 2, 3, 600, 15, 0.01}};
  net.sources = {{1, 300, false}, {3, 280, false}};
  const Outcome out = calculate(net);
  ASSERT_TRUE(out.ok);
  expect_consistent(net, out);
  const double q = out.sections[0].flow_m3_h;
  EXPECT_NEAR(out.sections[1].flow_m3_h, q, 1e-9 * q);
  // The solved flow is put back into the drop law, which avoids solving for q by hand. The length
  // is 400 + 600 m plus 10 % local loss, which applies here without being set.
  const double total = head_drop_by_hand(Category::medium, q, 15, 0.01, 1100);
  EXPECT_NEAR(total, std::pow(0.401325, 2) - std::pow(0.381325, 2), 1e-9 * total);
  EXPECT_NEAR(out.sources[0].flow_m3_h, q, 1e-9 * q);
  EXPECT_NEAR(out.sources[1].flow_m3_h, -q, 1e-9 * q);
}

}  // namespace
}  // namespace gascalc
