// The seven tables of a network's input data, described once: their names,
// key columns and columns as the CSV files, the record screens and the
// command line all name them. Everything that lists tables or columns reads
// this description instead of repeating it.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace netdesk {

enum class ColumnType { Integer, Real, Text };

struct Column {
  std::string_view name;   // CSV column, form input and JSON key: "outer_mm"
  ColumnType type;
  bool required;           // a record without it is refused
  std::string_view label;  // Russian label on the screens: "Наружный диаметр"
  std::string_view unit;   // "мм", "" for none
};

struct Table {
  std::string_view name;   // "general", "pipes", "sources", "consumers", "districts", "sections", "nodes"
  std::string_view title;  // Russian screen title
  std::string_view file;   // "pipes.csv"
  std::string_view key;    // the column that is the record number ("number", "type", "node"...)
  std::span<const Column> columns;  // in CSV export order, the key first
};

// All seven, in the order of the main menu.
std::span<const Table> tables();
const Table* find_table(std::string_view name);
const Column* find_column(const Table& table, std::string_view name);

}  // namespace netdesk
