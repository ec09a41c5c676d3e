/*
 * Splits bytes into CR LF lines strictly and joins lines back; joined lines split into themselves
 * again only if none holds a CR or LF.
 */
#include "workfiles/textfile.hpp"

namespace workfiles {

std::optional<std::vector<std::string_view>> crlf_lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    // Testing lf == 0 first keeps bytes[lf - 1] in range.
    if (lf == std::string_view::npos || lf == 0 || bytes[lf - 1] != '\r') return std::nullopt;
    const std::string_view line = bytes.substr(0, lf - 1);
    if (line.find('\r') != std::string_view::npos) return std::nullopt;
    lines.push_back(line);
    bytes.remove_prefix(lf + 1);
  }
  return lines;
}

std::string crlf_file(std::span<const std::string> lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes.append(line).append("\r\n");
  return bytes;
}

}  // namespace workfiles
