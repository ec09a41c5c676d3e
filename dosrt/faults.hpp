// A test seam in the stream layer: counts the stream operations of a run and
// makes a chosen one fail, as a full disk or a failing device would.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dosrt {

// Flush is every hand-over of buffered bytes to the file: when the window
// moves on, on flush() and on close().
enum class Op { Open, Read, Write, Seek, Flush, Close };

std::string_view op_name(Op op);

struct OpRecord {
  Op op;
  std::string file;  // the name the program opened the file by
};

class FaultPlan {
 public:
  FaultPlan() = default;
  // Fail the n-th operation (1-based) that matches `op` and `file`; an empty
  // optional or an empty name matches everything.
  FaultPlan(long nth, std::optional<Op> op = std::nullopt, std::string file = {})
      : nth_(nth), op_(op), file_(std::move(file)) {}

  // Called by the stream layer before every operation; true means "fail it".
  bool hit(Op op, std::string_view file);

  // Every operation seen, in order (also when nothing is set to fail).
  const std::vector<OpRecord>& log() const { return log_; }
  bool fired() const { return fired_; }

 private:
  long nth_ = 0;
  std::optional<Op> op_;
  std::string file_;
  long matched_ = 0;
  bool fired_ = false;
  std::vector<OpRecord> log_;
};

}  // namespace dosrt
