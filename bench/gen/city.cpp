#include "city.hpp"

#include <fstream>

#include "city_workfiles.hpp"
#include "netgen/csv.hpp"

namespace talvogen {

namespace {

// The CSV files are UTF-8 with LF line ends, byte for byte, so they go out
// through a binary file stream rather than the runtime's text streams.
void write_bytes(dosrt::Runtime& rt, const netgen::CsvFile& file) {
  std::ofstream out(rt.dir() / file.name, std::ios::binary | std::ios::trunc);
  if (!out) {
    rt.print_err("talvo-gen: cannot create " + file.name + "\n");
    rt.exit(1);
  }
  out.write(file.text.data(), static_cast<std::streamsize>(file.text.size()));
  out.close();
  if (!out) {
    rt.print_err("talvo-gen: cannot write " + file.name + "\n");
    rt.exit(1);
  }
}

}  // namespace

void write_city(dosrt::Runtime& rt, const netgen::City& city, bool workfiles) {
  if (auto error = netgen::workfile_limit_error(city); !error.empty()) {
    rt.print_err("talvo-gen: city: " + error + "\n");
    rt.exit(1);
  }
  for (const netgen::CsvFile& file : netgen::city_csv(city)) write_bytes(rt, file);
  if (workfiles) write_city_workfiles(rt, city);
}

}  // namespace talvogen
