// The sparse Cholesky of SuiteSparse (CHOLMOD, supernodal where it judges the
// factor dense enough) behind the symmetric-solver interface, for comparison
// with Eigen's: on the towns measured it was not faster (docs/calculation.md).
// Built only where CHOLMOD was found at configure time.
#include <cholmod.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "gascalc/linear.hpp"

namespace gascalc {
namespace {

class Cholmod final : public SymmetricSolver {
 public:
  Cholmod() {
    cholmod_start(&c_);
    c_.supernodal = CHOLMOD_AUTO;  // simplicial where the factor is too sparse for supernodes
    c_.final_ll = 1;               // LLᵀ also where simplicial: it stops at a non-positive pivot
    c_.print = 0;
    c_.error_handler = nullptr;    // failures are answered by return values, never printed
  }
  ~Cholmod() override {
    cholmod_free_dense(&x_, &c_);
    cholmod_free_dense(&y_, &c_);
    cholmod_free_dense(&e_, &c_);
    cholmod_free_dense(&b_, &c_);
    cholmod_free_factor(&l_, &c_);
    cholmod_free_sparse(&a_, &c_);
    cholmod_finish(&c_);
  }
  Cholmod(const Cholmod&) = delete;
  Cholmod& operator=(const Cholmod&) = delete;

  void analyze(const Pattern& p) override {
    // Compressed columns of the lower triangle, rows sorted, repeats merged;
    // slot_[k] is where entry k's value is added.
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(p.size));
    for (auto [r, col] : p.entries) rows[static_cast<std::size_t>(col)].push_back(r);
    std::size_t nz = 0;
    for (auto& r : rows) {
      std::sort(r.begin(), r.end());
      r.erase(std::unique(r.begin(), r.end()), r.end());
      nz += r.size();
    }
    a_ = cholmod_allocate_sparse(p.size, p.size, nz, 1, 1, -1, CHOLMOD_REAL, &c_);
    int* cp = static_cast<int*>(a_->p);
    int* ri = static_cast<int*>(a_->i);
    cp[0] = 0;
    for (int col = 0; col < p.size; ++col) {
      const auto& r = rows[static_cast<std::size_t>(col)];
      std::copy(r.begin(), r.end(), ri + cp[col]);
      cp[col + 1] = cp[col] + static_cast<int>(r.size());
    }
    slot_.resize(p.entries.size());
    for (std::size_t k = 0; k < p.entries.size(); ++k) {
      auto [r, col] = p.entries[k];
      slot_[k] = static_cast<int>(std::lower_bound(ri + cp[col], ri + cp[col + 1], r) - ri);
    }
    l_ = cholmod_analyze(a_, &c_);
    b_ = cholmod_allocate_dense(p.size, 1, p.size, CHOLMOD_REAL, &c_);
  }

  bool factorize(std::span<const double> values) override {
    double* v = static_cast<double*>(a_->x);
    std::fill(v, v + cp_end(), 0.0);
    for (std::size_t k = 0; k < slot_.size(); ++k) v[slot_[k]] += values[k];
    if (!l_ || !cholmod_factorize(a_, l_, &c_)) return false;
    return c_.status == CHOLMOD_OK && l_->minor == l_->n;
  }

  void solve(std::span<const double> b, std::span<double> x) override {
    std::memcpy(b_->x, b.data(), b.size() * sizeof(double));
    cholmod_solve2(CHOLMOD_A, l_, b_, nullptr, &x_, nullptr, &y_, &e_, &c_);
    std::memcpy(x.data(), x_->x, x.size() * sizeof(double));
  }

 private:
  std::size_t cp_end() const { return static_cast<std::size_t>(static_cast<const int*>(a_->p)[a_->ncol]); }

  cholmod_common c_{};
  cholmod_sparse* a_ = nullptr;
  cholmod_factor* l_ = nullptr;
  cholmod_dense *b_ = nullptr, *x_ = nullptr, *y_ = nullptr, *e_ = nullptr;
  std::vector<int> slot_;
};

}  // namespace

std::unique_ptr<SymmetricSolver> make_cholmod_solver() { return std::make_unique<Cholmod>(); }

}  // namespace gascalc
