// The one description of the seven tables. The schema's DDL, the checks of a
// record before it is written, the CSV files and the screens all read it.
#include "netdesk/core/tables.hpp"

#include <array>
#include <string>

#include "netdesk/core/database.hpp"

namespace netdesk {
namespace {

using T = ColumnType;

// Builders of a column's description: a column, then what it adds.
constexpr Column col(std::string_view name, ColumnType type, bool required, std::string_view label,
                     std::string_view unit = "") {
  return Column{name, type, required, label, unit};
}
constexpr Column within(double low, double high, Column c) {
  c.min = low;
  c.max = high;
  return c;
}
constexpr Column at_least(double low, Column c) {
  c.min = low;
  return c;
}
constexpr Column at_most(double high, Column c) {
  c.max = high;
  return c;
}
constexpr Column above(double low, Column c) {
  c.min = low;
  c.min_exclusive = true;
  return c;
}
constexpr Column by_default(std::string_view value, Column c) {
  c.default_value = value;
  return c;
}
constexpr Column key_of(std::string_view table, Column c) {
  c.references = table;
  return c;
}
constexpr Column at_most_chars(int chars, Column c) {
  c.max_chars = chars;
  return c;
}
constexpr Column in_work_files(Column c) {
  c.cp866 = true;
  return c;
}
constexpr Column epsg_code(Column c) {
  c.epsg = true;
  return c;
}
constexpr Column one_of(std::string_view choices, std::string_view titles, Column c) {
  c.choices = choices;
  c.choice_titles = titles;
  return c;
}

// Node numbers, coordinates and the numbers of sections and consumers reach
// past a city's million: only the work files of the old programs hold them to
// four and five columns, and their writer refuses a network that does not fit.
constexpr double kNodeMin = -999, kNodeMax = 999999999;
constexpr double kCoordMin = -999999999, kCoordMax = 999999999;
// A node line holds at most 98 characters; the name stands from byte 36.
constexpr int kNodeNameChars = 98 - 36;
// Every other name: a long street address, and still a page that loads
// (a 50 MB name would make a 100 MB screen).
constexpr int kNameChars = 200;
// Pipe types stand in three columns of the pipe list.
constexpr double kPipeTypeMax = 999;
constexpr double kNumberMax = 999999999;
// A section line carries the diameter in whole millimetres, 16 bits; no
// street main is near it.
constexpr double kLargestDiameterMm = 9999;
// 1000 km: a length beyond it is a slip of the keyboard, not a pipe.
constexpr double kLongestSectionM = 1e6;

constexpr std::array general_columns{
    in_work_files(at_most_chars(kNameChars, col("name", T::Text, false, "Название сети"))),
    one_of("low|medium|high", "низкое|среднее|высокое", col("category", T::Text, true, "Категория давления")),
    by_default("0.73", above(0, col("density_kg_m3", T::Real, true, "Плотность газа", "кг/м³"))),
    by_default("1.43e-05", above(0, col("viscosity_m2_s", T::Real, true, "Кинематическая вязкость", "м²/с"))),
    by_default("10", within(0, 100, col("local_loss_percent", T::Real, true, "Местные потери", "%"))),
    at_least(0, col("min_pressure_kpa", T::Real, false, "Наименьшее допустимое давление", "кПа")),
    // The usual design limits of outdoor gas pipelines (docs/calculation.md).
    by_default("7", above(0, col("velocity_low_m_s", T::Real, true, "Допустимая скорость газа, низкое давление", "м/с"))),
    by_default("15", above(0, col("velocity_medium_m_s", T::Real, true, "Допустимая скорость газа, среднее давление", "м/с"))),
    by_default("25", above(0, col("velocity_high_m_s", T::Real, true, "Допустимая скорость газа, высокое давление", "м/с"))),
    // Last, so that a general.csv written before it still imports (as empty).
    epsg_code(col("crs", T::Text, false, "Система координат")),
};

constexpr std::array pipe_columns{
    within(1, kPipeTypeMax, col("type", T::Integer, true, "Тип трубы")),
    in_work_files(at_most_chars(kNameChars, col("name", T::Text, false, "Наименование"))),
    at_most(kLargestDiameterMm, above(0, col("outer_mm", T::Real, true, "Наружный диаметр", "мм"))),
    above(0, col("wall_mm", T::Real, true, "Толщина стенки", "мм")),
    at_least(0, col("roughness_mm", T::Real, true, "Шероховатость", "мм")),
};
constexpr std::array pipe_rules{
    RowRule{"wall_mm < outer_mm / 2", "wall_mm",
            "толщина стенки должна быть меньше половины наружного диаметра"},
};

constexpr std::array district_columns{
    within(1, 9999, col("number", T::Integer, true, "Номер района")),
    at_most_chars(kNameChars, col("name", T::Text, false, "Название")),
};

constexpr std::array node_columns{
    within(kNodeMin, kNodeMax, col("number", T::Integer, true, "Номер узла")),
    within(kCoordMin, kCoordMax, col("x", T::Integer, true, "Координата X")),
    within(kCoordMin, kCoordMax, col("y", T::Integer, true, "Координата Y")),
    in_work_files(at_most_chars(kNodeNameChars, col("name", T::Text, false, "Название"))),
};

constexpr std::array section_columns{
    within(1, kNumberMax, col("number", T::Integer, true, "Номер участка")),
    key_of("nodes", col("node1", T::Integer, true, "Начальный узел")),
    key_of("nodes", col("node2", T::Integer, true, "Конечный узел")),
    at_most(kLongestSectionM, above(0, col("length_m", T::Real, true, "Длина", "м"))),
    key_of("pipes", col("pipe_type", T::Integer, true, "Тип трубы")),
    key_of("districts", col("district", T::Integer, false, "Район")),
};
constexpr std::array section_rules{
    RowRule{"node1 <> node2", "node2", "участок не может начинаться и кончаться в одном узле"},
};

constexpr std::array source_columns{
    key_of("nodes", col("node", T::Integer, true, "Узел")),
    above(0, col("pressure_kpa", T::Real, true, "Давление (избыточное)", "кПа")),
    at_most_chars(kNameChars, col("name", T::Text, false, "Название")),
    // A regulator station's check valve (1): gas never flows back into it.
    by_default("1", within(0, 1, col("non_return", T::Integer, true, "Обратный клапан (1 — да, 0 — нет)"))),
};

constexpr std::array consumer_columns{
    within(1, kNumberMax, col("number", T::Integer, true, "Номер потребителя")),
    key_of("nodes", col("node", T::Integer, true, "Узел")),
    at_least(0, col("load_m3_h", T::Real, true, "Расход", "м³/ч")),
    at_most_chars(kNameChars, col("name", T::Text, false, "Название")),
};

constexpr std::array all_tables{
    Table{"general", "Общие данные", "general.csv", "", general_columns},
    Table{"pipes", "Трубы", "pipes.csv", "type", pipe_columns, pipe_rules},
    Table{"sources", "Источники", "sources.csv", "node", source_columns},
    Table{"consumers", "Потребители", "consumers.csv", "number", consumer_columns},
    Table{"districts", "Районы", "districts.csv", "number", district_columns},
    Table{"sections", "Участки сети", "sections.csv", "number", section_columns, section_rules},
    Table{"nodes", "Координаты узлов", "nodes.csv", "number", node_columns},
};

// A header as it is compared: spaces (also no-break ones) dropped, Latin
// and Cyrillic letters in lower case, a superscript ² or ³ as its digit.
std::string header_key(std::string_view text) {
  std::string key;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == ' ' || c == '\t') continue;
    if (c == 0xC2 && next == 0xA0) {  // U+00A0
      ++i;
      continue;
    }
    // "м³/ч" as "м3/ч": Windows-1251 has no superscripts, so a header saved
    // in it says the unit so (or with the digit a user types).
    if (c == 0xC2 && (next == 0xB2 || next == 0xB3)) {
      key += next == 0xB2 ? '2' : '3';
      ++i;
      continue;
    }
    if (c >= 'A' && c <= 'Z') {
      key += static_cast<char>(c + 32);
    } else if (c == 0xD0 && next >= 0x90 && next <= 0x9F) {  // А–П
      key += static_cast<char>(0xD0);
      key += static_cast<char>(next + 0x20);
      ++i;
    } else if (c == 0xD0 && next >= 0xA0 && next <= 0xAF) {  // Р–Я
      key += static_cast<char>(0xD1);
      key += static_cast<char>(next - 0x20);
      ++i;
    } else if (c == 0xD0 && next == 0x81) {  // Ё
      key += "\xD1\x91";
      ++i;
    } else {
      key += static_cast<char>(c);
    }
  }
  return key;
}

}  // namespace

std::span<const Table> tables() { return all_tables; }

const Table* find_table(std::string_view name) {
  for (const Table& table : all_tables)
    if (table.name == name) return &table;
  return nullptr;
}

const Column* find_column(const Table& table, std::string_view name) {
  for (const Column& column : table.columns)
    if (column.name == name) return &column;
  return nullptr;
}

const Column* find_column_by_header(const Table& table, std::string_view header) {
  const std::string key = header_key(header);
  for (const Column& column : table.columns) {
    const std::string label = header_key(column.label);
    const std::string unit = header_key(column.unit);
    if (key == header_key(column.name) || key == label ||
        (!unit.empty() && (key == label + "," + unit || key == label + "(" + unit + ")")))
      return &column;
  }
  return nullptr;
}

// Appended piece by piece: GCC 12 takes `"" + std::string(...)` chains for
// copies of any length and warns (-Wstringop-overflow) in optimised builds.
std::string table_names() {
  std::string names;
  for (const Table& table : all_tables) {
    if (!names.empty()) names += ", ";
    names += table.name;
  }
  return names;
}

const Table& table_named(std::string_view name) {
  if (const Table* table = find_table(name)) return *table;
  throw Refusal("Нет таблицы «" + std::string(name) + "»; таблицы: " + table_names());
}

std::vector<Reference> references_to(const Table& table) {
  std::vector<Reference> found;
  for (const Table& other : all_tables)
    for (const Column& column : other.columns)
      if (column.references == table.name) found.push_back({&other, &column});
  return found;
}

}  // namespace netdesk
