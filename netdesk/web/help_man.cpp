// netdesk-help-man: keeps the manual page's "SCREEN HELP" section the same
// as the help the screens show, both made from the one built-in text.
//   netdesk-help-man --check docs/man/netdesk.1   exit 1 when they differ
//   netdesk-help-man --write docs/man/netdesk.1   the section written anew
// The section runs from its heading to the next ".SH"; a page without it gets
// it before "EXIT STATUS".
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "netdesk/web/help.hpp"

namespace {

constexpr std::string_view kHeading = ".SH \"SCREEN HELP\"\n";
constexpr std::string_view kBefore = ".SH EXIT STATUS\n";

// Where the section stands in the page: [begin, end).
std::pair<std::size_t, std::size_t> section_of(const std::string& page) {
  std::size_t begin = page.find(kHeading);
  if (begin == std::string::npos) {
    begin = page.find(kBefore);
    return {begin, begin};
  }
  std::size_t end = page.find("\n.SH ", begin + kHeading.size());
  return {begin, end == std::string::npos ? page.size() : end + 1};
}

int differ(const std::string& man, const std::string& shown, const std::string& wanted) {
  std::istringstream a(shown), b(wanted);
  std::string line_a, line_b;
  int line = 0;
  while (true) {
    ++line;
    const bool more_a = static_cast<bool>(std::getline(a, line_a)), more_b = static_cast<bool>(std::getline(b, line_b));
    if (!more_a && !more_b) break;
    if (more_a && more_b && line_a == line_b) continue;
    std::fprintf(stderr,
                 "netdesk-help-man: раздел «SCREEN HELP» страницы %s расходится со справкой экранов "
                 "(docs/screen-help.md), строка %d раздела:\n  на странице: %s\n  в справке:   %s\n"
                 "Обновите страницу: tools/man-help\n",
                 man.c_str(), line, more_a ? line_a.c_str() : "(конец раздела)", more_b ? line_b.c_str() : "(конец раздела)");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "--check" && std::string(argv[1]) != "--write")) {
    std::fprintf(stderr, "использование: netdesk-help-man --check|--write СТРАНИЦА.1\n");
    return 2;
  }
  const std::string man = argv[2];
  std::ifstream in(man, std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  std::string page = read.str();
  const auto [begin, end] = section_of(page);
  if (!in || begin == std::string::npos) {
    std::fprintf(stderr, "netdesk-help-man: %s не прочитана или в ней нет раздела «EXIT STATUS»\n", man.c_str());
    return 2;
  }
  const std::string wanted = netdesk::web::help_roff();
  if (std::string(argv[1]) == "--check") return differ(man, page.substr(begin, end - begin), wanted);
  page.replace(begin, end - begin, wanted);
  std::ofstream out(man, std::ios::binary | std::ios::trunc);
  out << page;
  out.close();
  if (!out) {
    std::fprintf(stderr, "netdesk-help-man: %s не записана\n", man.c_str());
    return 1;
  }
  return 0;
}
