/*
 * Keeps a matrix's pattern apart from its values, so that systems on one pattern can be refilled
 * and solved repeatedly. Both solvers want analyze first, then factorize, then solve, which uses
 * the last factorization. solve_near needs a solver already factorized for a nearby matrix: it
 * uses that factorization as the preconditioner and multiply for the product with the matrix
 * wanted.
 */
#include "gascalc/linear.hpp"

#include <Eigen/Dense>
#include <Eigen/SparseCholesky>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace gascalc {
namespace {

class SparseLdlt final : public SymmetricSolver {
 public:
  void analyze(const Pattern& pattern) override {
    // The ones are placeholders: only the positions matter until factorize fills in the values.
    // Entries listed twice merge into one stored element.
    std::vector<Eigen::Triplet<double>> t;
    t.reserve(pattern.entries.size());
    for (auto [r, c] : pattern.entries) t.emplace_back(r, c, 1.0);
    matrix_.resize(pattern.size, pattern.size);
    matrix_.setFromTriplets(t.begin(), t.end());
    matrix_.makeCompressed();
    // Where each entry's value goes in the compressed storage.
    slot_.resize(pattern.entries.size());
    const int* outer = matrix_.outerIndexPtr();
    const int* inner = matrix_.innerIndexPtr();
    for (std::size_t k = 0; k < pattern.entries.size(); ++k) {
      auto [r, c] = pattern.entries[k];
      // The binary search relies on the rows being sorted within a column, as setFromTriplets
      // leaves them. The offset is taken from the start of the whole array, so it indexes valuePtr
      // directly; repeated entries get the same slot.
      const int* p = std::lower_bound(inner + outer[c], inner + outer[c + 1], r);
      slot_[k] = static_cast<int>(p - inner);
    }
    ldlt_.analyzePattern(matrix_);
  }

  bool factorize(std::span<const double> values) override {
    double* v = matrix_.valuePtr();
    // Values are added, since repeated entries share a slot, so the last refill must be cleared
    // first.
    std::fill(v, v + matrix_.nonZeros(), 0.0);
    for (std::size_t k = 0; k < slot_.size(); ++k) v[slot_[k]] += values[k];
    ldlt_.factorize(matrix_);
    if (ldlt_.info() != Eigen::Success) return false;
    const auto& d = ldlt_.vectorD();
    // LDLᵀ can also succeed on an indefinite matrix; it is positive definite only when D is
    // positive throughout.
    return (d.array() > 0).all();
  }

  void solve(std::span<const double> b, std::span<double> x) override {
    Eigen::Map<const Eigen::VectorXd> bb(b.data(), static_cast<Eigen::Index>(b.size()));
    // The result gets storage of its own, which lets x overlap b.
    Eigen::VectorXd r = ldlt_.solve(bb);
    std::copy(r.data(), r.data() + r.size(), x.data());
  }

 private:
  Eigen::SparseMatrix<double> matrix_;  // column-major, lower triangle
  std::vector<int> slot_;
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower, Eigen::AMDOrdering<int>> ldlt_;
};

class DenseLdlt final : public SymmetricSolver {
 public:
  void analyze(const Pattern& pattern) override {
    entries_ = pattern.entries;
    matrix_.resize(pattern.size, pattern.size);
  }

  bool factorize(std::span<const double> values) override {
    matrix_.setZero();
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      auto [r, c] = entries_[k];
      matrix_(r, c) += values[k];
      if (r != c) matrix_(c, r) += values[k];
    }
    ldlt_.compute(matrix_);
    return ldlt_.info() == Eigen::Success && ldlt_.isPositive();
  }

  void solve(std::span<const double> b, std::span<double> x) override {
    Eigen::Map<const Eigen::VectorXd> bb(b.data(), static_cast<Eigen::Index>(b.size()));
    Eigen::VectorXd r = ldlt_.solve(bb);
    std::copy(r.data(), r.data() + r.size(), x.data());
  }

 private:
  std::vector<std::pair<int, int>> entries_;
  Eigen::MatrixXd matrix_;
  Eigen::LDLT<Eigen::MatrixXd> ldlt_;
};

}  // namespace

// y is cleared before x is read, so the two must not overlap. An entry (1, 0) of −2 with x = (3,
// 5) adds −6 to y[1] and −10 to y[0].
void multiply(const Pattern& pattern, std::span<const double> values, std::span<const double> x,
              std::span<double> y) {
  std::fill(y.begin(), y.end(), 0.0);
  for (std::size_t k = 0; k < pattern.entries.size(); ++k) {
    const auto [r, c] = pattern.entries[k];
    y[r] += values[k] * x[c];
    if (r != c) y[c] += values[k] * x[r];
  }
}

bool solve_near(SymmetricSolver& factored, const Pattern& pattern, std::span<const double> values,
                std::span<const double> b, std::span<double> x, double tolerance, int max_iterations) {
  const std::size_t n = b.size();
  std::vector<double> r(b.begin(), b.end()), z(n), p(n), q(n);
  const auto dot = [n](const std::vector<double>& u, const std::vector<double>& v) {
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) s += u[i] * v[i];
    return s;
  };
  const double b_norm = std::sqrt(dot(r, r));
  std::fill(x.begin(), x.end(), 0.0);
  // x = 0 is already exact here, and the steps below would stop on rz = 0 and report failure.
  if (b_norm == 0) return true;
  factored.solve(r, z);
  p = z;
  double rz = dot(r, z), first = b_norm;
  for (int k = 1; k <= max_iterations; ++k) {
    multiply(pattern, values, p, q);
    const double pq = dot(p, q);
    // A direction with pᵀAp ≤ 0 shows that A is not positive definite; the negated tests also
    // catch NaN.
    if (!(pq > 0) || !(rz > 0)) return false;
    const double a = rz / pq;
    for (std::size_t i = 0; i < n; ++i) x[i] += a * p[i], r[i] -= a * q[i];
    const double r_norm = std::sqrt(dot(r, r));
    if (r_norm <= tolerance * b_norm) return true;
    // The residual falls about geometrically: where the rate of the second
    // step would not reach the tolerance in time, a factorization is cheaper
    // than the rest of the iterations.
    if (k == 1) first = r_norm;
    if (k == 2) {
      const double rate = r_norm / first;
      // With 12 iterations and a tolerance of 1e-8, residuals of 0.1 and 0.01 of ‖b‖ give a rate
      // of 0.1 and a forecast of 1e-12: go on. Residuals of 0.5 and 0.25 forecast about 2.4e-4:
      // give up.
      if (!(rate < 1) || r_norm * std::pow(rate, max_iterations - k) > tolerance * b_norm) return false;
    }
    factored.solve(r, z);
    const double rz_next = dot(r, z);
    for (std::size_t i = 0; i < n; ++i) p[i] = z[i] + rz_next / rz * p[i];
    rz = rz_next;
  }
  return false;
}

std::unique_ptr<SymmetricSolver> make_sparse_solver() { return std::make_unique<SparseLdlt>(); }

#ifndef TALVO_HAVE_CHOLMOD
std::unique_ptr<SymmetricSolver> make_cholmod_solver() { return nullptr; }
#endif
std::unique_ptr<SymmetricSolver> make_dense_solver() { return std::make_unique<DenseLdlt>(); }

}  // namespace gascalc
