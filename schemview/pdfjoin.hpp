// PDF documents joined into one, their pages in order: an atlas printed in
// parts side by side (print.cpp) becomes one file. The pages are copied with
// their streams as they are (nothing decompressed or compressed again), each
// part's fonts and forms with them; the document's information (title,
// creator, date) is the first part's. Through qpdf, where the build has it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace schemview {

bool can_join_pdfs();

struct Joined {
  std::optional<std::string> bytes;
  std::string error;  // UTF-8, when bytes is empty
};

// The same parts give the same bytes (the file's /ID is a digest of them).
Joined join_pdfs(const std::vector<std::string>& parts);

}  // namespace schemview
