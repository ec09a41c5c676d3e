// Whole tables read at once, for the files that carry a network out (CSV,
// GIS layers): every record's stored values as the files write them, in
// record-number order, all tables of one read from one snapshot of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"
#include "netdesk/core/tables.hpp"

namespace netdesk {

struct TableRows {
  const Table* table = nullptr;
  std::vector<std::vector<std::string>> rows;  // the table's columns in order; "" for an absent value
};

struct TablesRead {
  std::int64_t input_version = 0;  // the input's version the snapshot holds
  std::vector<TableRows> tables;   // in the order asked for
};

TablesRead read_tables(const Database& db, const std::vector<const Table*>& which);

}  // namespace netdesk
