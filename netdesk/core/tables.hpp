// The seven tables of a network's input data, described once: their names,
// key columns and columns as the CSV files, the record screens and the
// command line all name them. Everything that lists tables or columns reads
// this description instead of repeating it.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace netdesk {

enum class ColumnType { Integer, Real, Text };

struct Column {
  std::string_view name;   // CSV column, form input and JSON key: "outer_mm"
  ColumnType type;
  bool required;           // a record without it is refused
  std::string_view label;  // Russian label on the screens: "Наружный диаметр"
  std::string_view unit;   // "мм", "" for none
  // What a value must be, checked when a record is written and repeated as
  // the column's CHECK in the schema.
  std::optional<double> min = {};  // lowest value allowed
  std::optional<double> max = {};  // highest value allowed
  bool min_exclusive = false;      // the value must be greater than min
  std::string_view default_value = {};  // taken when the value is absent or empty
  std::string_view references = {};     // the table whose key this column names
  int max_chars = 0;                    // longest text in characters, 0: no limit
  std::string_view choices = {};        // the texts allowed, "low|medium|high"; empty: any
  std::string_view choice_titles = {};  // the same in Russian, "низкое|среднее|высокое": accepted, stored as the above
  bool cp866 = false;                   // goes into a work file: only characters CP866 holds
  // A coordinate reference system as an EPSG code, "EPSG:32637" (stored in
  // upper case, at most nine digits), or empty: the drawing's own units.
  bool epsg = false;
};

// A rule over several columns of one record, such as "the wall is under half
// the outer diameter": the SQL condition a record must meet and the Russian
// refusal, reported against `column`.
struct RowRule {
  std::string_view condition;  // SQL over the table's columns
  std::string_view column;
  std::string_view message;
};

struct Table {
  std::string_view name;   // "general", "pipes", "sources", "consumers", "districts", "sections", "nodes"
  std::string_view title;  // Russian screen title
  std::string_view file;   // "pipes.csv"
  std::string_view key;    // the column that is the record number ("number", "type", "node"...)
  std::span<const Column> columns;  // in CSV export order, the key first
  std::span<const RowRule> rules = {};
};

// All seven, in the order of the main menu.
std::span<const Table> tables();
const Table* find_table(std::string_view name);
const Column* find_column(const Table& table, std::string_view name);
// The column a file's header names: by its CSV name ("length_m"), its label
// ("Длина") or its label with the unit ("Длина, м", "Длина (м)"), blind to
// case and to spaces, as spreadsheets and people write headers.
const Column* find_column_by_header(const Table& table, std::string_view header);
// Every table's name, "nodes, sections, …", for the messages that list them.
std::string table_names();
// find_table() that throws Refusal naming the tables when there is none.
const Table& table_named(std::string_view name);
// The tables whose columns reference `table`, with those columns.
struct Reference {
  const Table* table;
  const Column* column;
};
std::vector<Reference> references_to(const Table& table);

}  // namespace netdesk
