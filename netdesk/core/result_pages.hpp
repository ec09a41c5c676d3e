// The stored results as tables to look through: node results (number, name,
// x, y, load, pressure, below the minimum) and section results (number, the
// two nodes, length, pipe type, outer diameter × wall, P1, P2, flow,
// velocity, drop, Re, λ, district, at a regime boundary), each row joined
// with the input records it belongs to; filtered, sorted by any column and
// read a page at a time in SQL. The results screens and the downloads of
// what they show read them here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "netdesk/core/database.hpp"

namespace netdesk {

enum class ResultKind { Nodes, Sections };

struct ResultColumn {
  std::string_view name;   // the sort parameter and the CSV header: "pressure_kpa"
  std::string_view label;  // "Давление"
  std::string_view unit;   // "кПа", "" for none
  enum Type { Integer, Real, Text, Flag } type;
  // What a real is, for the decimals it is shown with (calc/numbers.hpp
  // holds them); None: as stored, in its shortest exact form.
  enum Quantity { None, Pressure, Flow, Velocity, Drop, Reynolds, Lambda } quantity = None;
};

std::span<const ResultColumn> result_columns(ResultKind kind);
const ResultColumn* find_result_column(ResultKind kind, std::string_view name);

struct ResultFilter {
  bool below_minimum = false;             // nodes below the minimum pressure; sections with an end below it
  std::optional<double> velocity_above;   // sections faster than this, m/s
  bool at_regime_boundary = false;        // sections whose flow is held at a regime boundary
  std::optional<std::int64_t> district;   // sections of the district; nodes on one of its sections
  std::optional<std::int64_t> number;     // this record only (the search)
};

struct ResultQuery {
  ResultFilter filter;
  std::string sort = "number";       // a result column; refused when it is none
  bool descending = false;
  std::int64_t page = 1;             // from 1; past the last: the last
  int size = 50;                     // rows a page, 1..kMaxResultPage; 0: every row (a download)
};
inline constexpr int kMaxResultPage = 1000;

struct ResultCell {
  bool null = true;
  double number = 0;
  std::string text;  // for a text column
};

struct ResultPage {
  bool present = false;  // the database holds results
  bool stale = false;    // ... of an older input than the current one
  std::optional<double> min_pressure_kpa;
  std::vector<std::vector<ResultCell>> rows;  // the columns of result_columns(kind), in order
  std::int64_t total = 0;                     // rows the filter lets through
  std::int64_t page = 1;                      // the page given (clamped to 1..last)
  std::int64_t pages = 1;
};

// One page in one read transaction; a Refusal for an unknown sort column or a
// page size out of range. Every value comes through bound parameters.
ResultPage result_page(const Database& db, ResultKind kind, const ResultQuery& query);

}  // namespace netdesk
