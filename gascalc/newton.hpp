// Nodal Newton's method on the network's co-content: heads at the free nodes
// are the unknowns, each section's flow follows from its drop by the drop law
// inverted. The co-content is convex and once differentiable even where λ
// steps up, so an exact line search on its slope along the step always
// descends and cannot cycle. Heads are carried in double-double: a drop far
// below what a double resolves at the network's pressure still gives its
// section's flow exactly.
//
// A non-return source is a lower bound on its node's head: the co-content is
// minimised over heads at or above the source's, and the source's flow is the
// bound's multiplier, so flow ≥ 0, and flow > 0 only at the bound. The bound
// is held by an active set inside the iteration (a source whose multiplier
// turns negative is released, a released one whose head reaches its own again
// is held), with steps cut short at the bound.
//
// Exports solve() and the Workspace it works in; imports the model
// (model.hpp) and the symmetric solvers (linear.hpp).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "gascalc/linear.hpp"
#include "gascalc/lowrank.hpp"
#include "gascalc/model.hpp"

namespace gascalc {

struct Solution {
  bool converged = false;
  bool singular = false;       // the linear system could not be factorized
  int iterations = 0;
  Direct direct = Direct::iterated;
  double max_imbalance = 0;    // m³/h
  double last_step = 0;        // relative change of the last step
  std::vector<double> head;    // per node (rounded from the carried double-double); NaN where cut off
  std::vector<double> drop;    // per section: head at node1 minus head at node2, exact
  std::vector<double> flow;    // per section
  std::vector<bool> held;      // per section: flow held at a step of λ
  std::vector<bool> closed;    // per node: a non-return source closed
};

// The shape of the system for one network's topology: trees folded into
// their roots, a row for every other node (sources included, so that their
// state may change without changing the shape), the sparse pattern ordered
// and analyzed once. Reused by every iteration and by every outage of the same
// network solved in one thread; not to be shared between threads.
class Workspace {
 public:
  Workspace(const Model& topology, LinearSolver linear);

  std::vector<bool> peeled_section;          // per section: on a folded tree
  std::vector<std::pair<int, int>> peeled;   // (node, its section towards the rest), fold order
  std::vector<int> core;                     // the sections that are solved for
  std::vector<int> row;                      // node → row of the system, −1 where folded
  int rows = 0;
  std::vector<int> offdiag;                  // per section: its entry in the pattern, −1 if none
  std::unique_ptr<SymmetricSolver> solver;
  std::vector<double> values;
  Pattern pattern;
  LinearSolver kind;
  // A factorization of the system at one solved state, kept for the solves
  // that start near it (the outage cases of one base state): their steps are
  // solved by conjugate gradients preconditioned with it, updated exactly for
  // the few sections whose slopes moved far (lowrank.hpp), and a
  // factorization of their own is made only where that does not serve. Made by
  // the first solve after `keep_reference()`, at its solution. Not for small
  // systems: below some thousands of rows a factorization costs about what
  // the conjugate gradients' triangular solves do (1–2 % more work with it
  // on a 3,000-node town, 43 % less on a 10⁵-node one).
  std::unique_ptr<UpdatedFactor> reference;
  // Beside the reference: a solve's own last factorization where the
  // reference did not serve, for that solve's next steps; it takes over
  // `solver` (null from then on).
  std::unique_ptr<UpdatedFactor> recent;
  bool make_reference = false;
  void keep_reference() { make_reference = rows >= 5000; }
};

// `start`: heads per node to begin from (a solved state of the same network,
// for a warm start); nullptr: from the highest source's head.
Solution solve(const Model& model, const Options& options, const std::vector<double>* start = nullptr);
Solution solve(Workspace& workspace, const Model& model, const Options& options,
               const std::vector<double>* start = nullptr);

}  // namespace gascalc
