// A factorization kept for matrices near the one it was made of, updated
// exactly for the entries that have moved far from it (Woodbury's identity)
// instead of being made again. Knows nothing of networks: rows, columns and
// values on a fixed pattern (linear.hpp).
//
// A matrix on the pattern is split into rank-one terms: each off-diagonal
// entry (r, c) as w·(e_r − e_c)(e_r − e_c)ᵀ with w its value negated, and
// whatever is left on a row's diagonal as a term e_r e_rᵀ of its own. The
// terms whose weight has changed by more than a share of their weight in the
// factored matrix are taken into the update; the small changes are left to
// the conjugate gradients this preconditions (solve_near): with every change
// left out within ±τ of its term, the preconditioned matrix's eigenvalues lie
// within [1 − τ, 1 + τ] and a dozen steps reach 10⁻⁸.
//
// Exports UpdatedFactor; imports SymmetricSolver (linear.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gascalc/linear.hpp"

namespace gascalc {

class UpdatedFactor final : public SymmetricSolver {
 public:
  explicit UpdatedFactor(std::unique_ptr<SymmetricSolver> base);

  void analyze(const Pattern& pattern) override;
  // The base solver was given already analyzed for `pattern`.
  void adopt(const Pattern& pattern) { pattern_ = pattern; }
  // Factorizes `values` anew as the matrix the updates are made against.
  bool factorize(std::span<const double> values) override;
  // Takes in the matrix `values` as the factored one plus a low-rank update
  // of its large changes. False where they are too many for an update to
  // cost less than a factorization, or where the updated matrix is singular
  // as far as the update can tell: factorize the matrix itself then.
  bool update(std::span<const double> values);
  // x = M⁻¹ b for the factored matrix with the last update in.
  void solve(std::span<const double> b, std::span<double> x) override;

  int terms() const { return static_cast<int>(taken_.size()); }

 private:
  struct Term {
    std::int64_t key;  // entry index for an off-diagonal term, −1 − row for a diagonal one
    int r, c;          // c < 0: a diagonal term
    double change;     // the weight's change from the factored matrix
  };
  const std::vector<double>& column(const Term& t);
  double dot_u(const Term& t, std::span<const double> v) const;

  std::unique_ptr<SymmetricSolver> base_;
  Pattern pattern_;
  std::vector<double> values_;   // the factored matrix's
  std::vector<double> ground_;   // per row: its diagonal beyond its off-diagonal terms, factored
  std::vector<Term> taken_;      // the terms of the last update
  std::vector<double> lu_;       // the capacitance matrix, LU factorized with pivots
  std::vector<int> pivot_;
  // B⁻¹u per term, kept while terms recur from one update to the next (a
  // case's Newton steps change mostly the same sections), at most a few
  // dozen columns.
  struct Cached {
    std::int64_t key;
    std::uint64_t used;
    std::vector<double> z;
  };
  std::vector<Cached> cache_;
  std::uint64_t clock_ = 0;
  std::vector<std::size_t> slot_;  // per taken term: its column in cache_
  std::vector<double> diff_, scratch_, y_;
};

}  // namespace gascalc
