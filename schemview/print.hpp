// The PDF and PNG output, drawn with cairo in the DejaVu fonts: one PDF of
// every sheet, one PNG image a sheet. Builds without cairo (the Windows one)
// refuse both formats with a message.
#pragma once

#include <optional>
#include <string>

#include "layout.hpp"

namespace schemview {

bool can_print();
// Why this build cannot print, when it cannot.
std::string why_no_print();

struct Printed {
  std::optional<std::string> bytes;
  std::string error;  // UTF-8, when bytes is empty
};

Printed render_pdf(const Plan& plan);
Printed render_png(const Plan& plan, std::size_t page, double dpi);

}  // namespace schemview
