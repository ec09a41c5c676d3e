// The PDF and PNG output, drawn with cairo in the DejaVu fonts: one PDF of
// every sheet, one PNG image a sheet. Builds without cairo (the Windows one)
// refuse both formats with a message.
#pragma once

#include <cstddef>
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

// Every sheet of the plan, one a page. An atlas is printed in parts of its
// pages side by side, `jobs` at a time (parallel.hpp), and the parts joined
// (pdfjoin.hpp); the file is the same for any number of them. `created`:
// the document's date (ISO 8601, e.g. 2027-01-01T12:00:00Z), else now.
// At most `most_parts` parts (1: one document, as a build without qpdf
// prints it).
inline constexpr std::size_t kMostPdfParts = 16;
Printed render_pdf(const Plan& plan, int jobs, const std::string& created = {}, std::size_t most_parts = kMostPdfParts);
Printed render_png(const Plan& plan, std::size_t page, double dpi);

}  // namespace schemview
