/*
 * Logs each operation offered to a fault plan and decides whether that one is to fail.
 */
#include "faults.hpp"

namespace dosrt {

std::string_view op_name(Op op) {
  switch (op) {
    case Op::Open: return "open";
    case Op::Read: return "read";
    case Op::Write: return "write";
    case Op::Seek: return "seek";
    case Op::Flush: return "flush";
    case Op::Close: return "close";
  }
  return "?";
}

bool FaultPlan::hit(Op op, std::string_view file) {
  log_.push_back({op, std::string(file)});
  if (op_ && *op_ != op) return false;
  if (!file_.empty() && file_ != file) return false;
  // Only operations passing both filters count, and equality holds once, so later matches succeed.
  if (++matched_ != nth_) return false;
  fired_ = true;
  return true;
}

}  // namespace dosrt
