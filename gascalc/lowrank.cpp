#include "gascalc/lowrank.hpp"

#include <algorithm>
#include <cmath>

namespace gascalc {
namespace {

// A term is taken into the update when its weight has moved by more than
// this share of its factored weight: left out, it would bound the
// preconditioned matrix's eigenvalues to 1 ± 0.25, and conjugate gradients
// gain about a decimal a step there.
constexpr double kShare = 0.25;
// Rounding noise on a row's diagonal beyond its terms is no change.
constexpr double kRounding = 1e-12;
// Each term taken costs a triangular solve when it is new (about a tenth of
// a factorization at 10⁵ rows) and a pass over one column at every solve:
// beyond these an update costs more than the factorization it replaces.
constexpr std::size_t kMostTerms = 24;
constexpr std::size_t kMostNew = 8;
constexpr std::size_t kCachedColumns = 32;
// The capacitance matrix's pivots below this share of their row's size mean
// the updated matrix is singular as far as the update can tell.
constexpr double kLeastPivot = 1e-10;

}  // namespace

UpdatedFactor::UpdatedFactor(std::unique_ptr<SymmetricSolver> base) : base_(std::move(base)) {}

void UpdatedFactor::analyze(const Pattern& pattern) {
  pattern_ = pattern;
  base_->analyze(pattern_);
}

bool UpdatedFactor::factorize(std::span<const double> values) {
  values_.assign(values.begin(), values.end());
  ground_.assign(static_cast<std::size_t>(pattern_.size), 0.0);
  for (std::size_t k = 0; k < pattern_.entries.size(); ++k) {
    const auto [r, c] = pattern_.entries[k];
    ground_[static_cast<std::size_t>(r)] += values[k];
    if (r != c) ground_[static_cast<std::size_t>(c)] += values[k];
  }
  cache_.clear();
  taken_.clear();
  return base_->factorize(values);
}

double UpdatedFactor::dot_u(const Term& t, std::span<const double> v) const {
  const double a = v[static_cast<std::size_t>(t.r)];
  return t.c < 0 ? a : a - v[static_cast<std::size_t>(t.c)];
}

// B⁻¹u for the term, from the cache or solved (evicting the column unused
// longest, never one of the update being made).
const std::vector<double>& UpdatedFactor::column(const Term& t) {
  for (std::size_t s = 0; s < cache_.size(); ++s)
    if (cache_[s].key == t.key) {
      cache_[s].used = clock_;
      slot_.push_back(s);
      return cache_[s].z;
    }
  std::size_t s = cache_.size();
  if (s < kCachedColumns) {
    cache_.push_back({});
  } else {
    s = 0;
    for (std::size_t q = 1; q < cache_.size(); ++q)
      if (cache_[q].used < cache_[s].used) s = q;
  }
  Cached& e = cache_[s];
  e.key = t.key;
  e.used = clock_;
  scratch_.assign(static_cast<std::size_t>(pattern_.size), 0.0);
  scratch_[static_cast<std::size_t>(t.r)] = 1;
  if (t.c >= 0) scratch_[static_cast<std::size_t>(t.c)] = -1;
  e.z.resize(scratch_.size());
  base_->solve(scratch_, e.z);
  slot_.push_back(s);
  return e.z;
}

bool UpdatedFactor::update(std::span<const double> values) {
  ++clock_;
  taken_.clear();
  slot_.clear();
  const std::size_t n = static_cast<std::size_t>(pattern_.size);
  // Per row: the change of its diagonal beyond its off-diagonal terms'.
  diff_.assign(n, 0.0);
  for (std::size_t k = 0; k < pattern_.entries.size(); ++k) {
    const auto [r, c] = pattern_.entries[k];
    const double moved = values[k] - values_[k];
    diff_[static_cast<std::size_t>(r)] += moved;
    if (r == c) continue;
    diff_[static_cast<std::size_t>(c)] += moved;
    // The term's weight is the entry negated.
    if (moved != 0 && std::abs(moved) > kShare * std::abs(values_[k])) {
      if (taken_.size() == kMostTerms) return taken_.clear(), false;
      taken_.push_back({static_cast<std::int64_t>(k), r, c, -moved});
    }
  }
  for (std::size_t r = 0; r < n; ++r) {
    const double moved = diff_[r];
    if (moved != 0 && std::abs(moved) > kShare * std::abs(ground_[r]) + kRounding * std::abs(values_[r])) {
      if (taken_.size() == kMostTerms) return taken_.clear(), false;
      taken_.push_back({-1 - static_cast<std::int64_t>(r), static_cast<int>(r), -1, moved});
    }
  }
  if (taken_.empty()) return true;
  // The columns this update finds kept are marked used first, so that the
  // new ones never evict them.
  std::size_t fresh = 0;
  for (const Term& t : taken_) {
    const auto kept = std::find_if(cache_.begin(), cache_.end(), [&](const Cached& e) { return e.key == t.key; });
    if (kept == cache_.end()) ++fresh;
    else kept->used = clock_;
  }
  if (fresh > kMostNew) return taken_.clear(), false;
  for (const Term& t : taken_) column(t);
  // The capacitance matrix D⁻¹ + Uᵀ B⁻¹ U, LU with partial pivoting.
  const std::size_t m = taken_.size();
  lu_.assign(m * m, 0.0);
  std::vector<double> size(m, 0.0);
  for (std::size_t s = 0; s < m; ++s) {
    for (std::size_t t = 0; t < m; ++t) lu_[s * m + t] = dot_u(taken_[s], cache_[slot_[t]].z);
    lu_[s * m + s] += 1 / taken_[s].change;
    for (std::size_t t = 0; t < m; ++t) size[s] = std::max(size[s], std::abs(lu_[s * m + t]));
    size[s] = std::max(size[s], std::abs(1 / taken_[s].change));
  }
  pivot_.resize(m);
  for (std::size_t k = 0; k < m; ++k) {
    std::size_t p = k;
    for (std::size_t s = k + 1; s < m; ++s)
      if (std::abs(lu_[s * m + k]) > std::abs(lu_[p * m + k])) p = s;
    if (!(std::abs(lu_[p * m + k]) > kLeastPivot * size[p])) return taken_.clear(), false;
    pivot_[k] = static_cast<int>(p);
    if (p != k) {
      for (std::size_t t = 0; t < m; ++t) std::swap(lu_[k * m + t], lu_[p * m + t]);
      std::swap(size[k], size[p]);
    }
    for (std::size_t s = k + 1; s < m; ++s) {
      const double f = lu_[s * m + k] /= lu_[k * m + k];
      for (std::size_t t = k + 1; t < m; ++t) lu_[s * m + t] -= f * lu_[k * m + t];
    }
  }
  return true;
}

// (B + U D Uᵀ)⁻¹ b = y − Z (D⁻¹ + UᵀZ)⁻¹ Uᵀ y, with y = B⁻¹ b and Z = B⁻¹ U.
void UpdatedFactor::solve(std::span<const double> b, std::span<double> x) {
  y_.resize(b.size());
  base_->solve(b, y_);
  const std::size_t m = taken_.size();
  std::vector<double> w(m);
  for (std::size_t s = 0; s < m; ++s) w[s] = dot_u(taken_[s], y_);
  // Whole rows were swapped while factorizing: all the swaps first, then L.
  for (std::size_t k = 0; k < m; ++k) std::swap(w[k], w[static_cast<std::size_t>(pivot_[k])]);
  for (std::size_t k = 0; k < m; ++k)
    for (std::size_t s = k + 1; s < m; ++s) w[s] -= lu_[s * m + k] * w[k];
  for (std::size_t k = m; k-- > 0;) {
    for (std::size_t t = k + 1; t < m; ++t) w[k] -= lu_[k * m + t] * w[t];
    w[k] /= lu_[k * m + k];
  }
  for (std::size_t t = 0; t < m; ++t) {
    const std::vector<double>& z = cache_[slot_[t]].z;
    for (std::size_t i = 0; i < y_.size(); ++i) y_[i] -= w[t] * z[i];
  }
  std::copy(y_.begin(), y_.end(), x.begin());
}

}  // namespace gascalc
