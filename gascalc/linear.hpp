// Symmetric positive definite systems with a fixed pattern, refilled and
// solved many times. Knows nothing of networks: rows, columns and values.
#pragma once

#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace gascalc {

// Entries of the lower triangle (row ≥ column); an entry may be listed more
// than once, its values are then summed.
struct Pattern {
  int size = 0;
  std::vector<std::pair<int, int>> entries;
};

class SymmetricSolver {
 public:
  virtual ~SymmetricSolver() = default;
  // Once per pattern: the ordering and the symbolic factorization.
  virtual void analyze(const Pattern& pattern) = 0;
  // values[k] belongs to pattern.entries[k]. False when the matrix is not
  // positive definite as far as the factorization can tell.
  virtual bool factorize(std::span<const double> values) = 0;
  // x = A⁻¹ b; b and x may be the same.
  virtual void solve(std::span<const double> b, std::span<double> x) = 0;
};

// y = A x for the symmetric matrix of `values` on `pattern` (both triangles).
void multiply(const Pattern& pattern, std::span<const double> values, std::span<const double> x,
              std::span<double> y);

// Solves A x = b for a matrix A near the one `factored` holds, by conjugate
// gradients preconditioned with that factorization: a few triangular solves
// instead of a new factorization where A differs from it in a few places.
// True when ‖b − A x‖ ≤ tolerance · ‖b‖ within `max_iterations`; false as
// soon as the rate of the first steps says it would not be (x is then
// meaningless: factorize A instead).
bool solve_near(SymmetricSolver& factored, const Pattern& pattern, std::span<const double> values,
                std::span<const double> b, std::span<double> x, double tolerance, int max_iterations);

// Sparse LDLᵀ with a fill-reducing ordering (Eigen's SimplicialLDLT, AMD).
std::unique_ptr<SymmetricSolver> make_sparse_solver();
// Sparse Cholesky of CHOLMOD (supernodal where it judges so, its own choice of
// AMD or METIS); nullptr where the library was built without it.
std::unique_ptr<SymmetricSolver> make_cholmod_solver();
// Dense LDLᵀ: for comparison on small systems only (n² memory).
std::unique_ptr<SymmetricSolver> make_dense_solver();

}  // namespace gascalc
