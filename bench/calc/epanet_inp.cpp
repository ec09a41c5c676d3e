#include "epanet_inp.hpp"

#include <cstdio>
#include <set>
#include <string>

namespace bench {

namespace {

constexpr double g = 9.80665;         // m/s²
constexpr double normal_pa = 101325;  // the pressure of the normal flows
constexpr double water_nu = 1.0e-6;   // m²/s: EPANET's VISCOSITY 1

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

}  // namespace

// Low pressure: Δp = ρ·λ·L/D·v²/2, so p/(ρg) is a head in metres of gas.
// Medium and high (isothermal): p₁² − p₂² = 2·pₙ·ρₙ·λ·L/D·vₙ²/2 with the
// normal velocity, so (p² − pₙ²)/(2·pₙ·ρₙ·g) is that head.
double epanet_head_m(const gascalc::Network& net, double pressure_kpa) {
  const double rho = net.gas.density_kg_m3;
  if (net.category == gascalc::Category::low) return pressure_kpa * 1000 / (rho * g);
  const double p = pressure_kpa * 1000 + normal_pa;
  return (p * p - normal_pa * normal_pa) / (2 * normal_pa * rho * g);
}

void write_inp(std::ostream& out, const gascalc::Network& net, double tolerance) {
  std::set<std::int64_t> sources;
  for (const gascalc::Source& s : net.sources) sources.insert(s.node);
  out << "[TITLE]\nGenerated gas town: " << net.nodes.size() << " nodes\n\n[JUNCTIONS]\n;ID Elev Demand\n";
  // A source's own load is delivered by the source itself: it does not load
  // the pipes, so its reservoir carries none.
  for (const gascalc::Node& n : net.nodes)
    if (!sources.contains(n.id)) out << 'N' << n.id << " 0 " << fixed(n.load_m3_h, 6) << '\n';
  out << "\n[RESERVOIRS]\n;ID Head\n";
  for (const gascalc::Source& s : net.sources)
    out << 'N' << s.node << ' ' << fixed(epanet_head_m(net, s.pressure_kpa), 6) << '\n';
  out << "\n[PIPES]\n;ID Node1 Node2 Length(m) Diameter(mm) Roughness(mm) Minor Status\n";
  const double lengthen = 1 + net.local_loss_percent / 100;
  for (const gascalc::Section& s : net.sections)
    out << 'P' << s.id << " N" << s.node1 << " N" << s.node2 << ' ' << fixed(s.length_m * lengthen, 3) << ' '
        << fixed(s.inner_diameter_cm * 10, 3) << ' ' << fixed(s.roughness_cm * 10, 4) << " 0 Open\n";
  char tol[32];
  std::snprintf(tol, sizeof tol, "%g", tolerance);
  out << "\n[OPTIONS]\nUNITS CMH\nHEADLOSS D-W\nVISCOSITY " << fixed(net.gas.viscosity_m2_s / water_nu, 4)
      << "\nSPECIFIC GRAVITY 1\nTRIALS 200\nACCURACY " << tol << "\nHEADERROR " << tol << "\nFLOWCHANGE " << tol
      << "\nUNBALANCED STOP\n\n[TIMES]\nDURATION 0\n\n[REPORT]\nSTATUS NO\nSUMMARY NO\n\n[END]\n";
}

}  // namespace bench
