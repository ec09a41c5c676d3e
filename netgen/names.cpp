/*
 * Holds constant tables and serves them in two ways: the pipe catalogue and the district list are
 * built afresh on each call, while the name lookups return views of string literals, which stay
 * valid for the whole run. In the catalogue a pipe's type is its position plus one, and the sizing
 * stage relies on this when it finds a pipe at index type - 1.
 */
#include "netgen/names.hpp"

#include <array>

namespace netgen {

namespace {

constexpr double kSteelRoughness = 0.1;
constexpr double kPolyethyleneRoughness = 0.007;

struct PipeRow {
  double outer;
  double wall;
  int nominal;
};

constexpr std::array<PipeRow, 10> kSteel = {{
    {57, 3.0, 50}, {76, 3.0, 65}, {89, 3.5, 80}, {108, 4.0, 100}, {159, 4.5, 150},
    {219, 6.0, 200}, {273, 7.0, 250}, {325, 8.0, 300}, {426, 9.0, 400}, {530, 10.0, 500},
}};
constexpr std::array<PipeRow, 5> kPolyethylene = {{
    {32, 3.0, 25}, {63, 5.8, 50}, {110, 10.0, 100}, {160, 14.6, 150}, {225, 20.5, 200},
}};

constexpr std::array<std::string_view, 24> kRowStreets = {
    "ул. Садовая",    "ул. Лесная",      "ул. Речная",       "ул. Полевая",     "ул. Школьная",
    "ул. Мира",       "ул. Советская",   "ул. Гагарина",     "ул. Пушкина",     "ул. Заводская",
    "ул. Набережная", "ул. Молодёжная",  "ул. Строителей",   "ул. Луговая",     "ул. Зелёная",
    "ул. Новая",      "ул. Весенняя",    "ул. Солнечная",    "ул. Цветочная",   "ул. Берёзовая",
    "ул. Озёрная",    "ул. Садовая 2-я", "ул. Железнодорожная", "ул. Вокзальная",
};
constexpr std::array<std::string_view, 20> kColumnStreets = {
    "пр. Ленина",      "пер. Почтовый",   "пер. Кузнечный",  "ул. Чапаева",   "пер. Речной",
    "ул. Кирова",      "пер. Тихий",      "ул. Калинина",    "пер. Садовый",  "ул. Фрунзе",
    "пер. Школьный",   "ул. Мичурина",    "пер. Овражный",   "ул. Лермонтова", "пер. Полевой",
    "ул. Некрасова",   "пер. Банный",     "ул. Чехова",      "пер. Лесной",   "ул. Толстого",
};
constexpr std::array<std::string_view, 5> kHouseConsumers = {
    "Жилой дом", "Магазин", "Баня", "Мастерская", "Гараж",
};

void add(std::vector<Pipe>& out, const PipeRow& r, std::string_view prefix, std::string_view material,
         double roughness) {
  Pipe p;
  p.type = static_cast<int>(out.size()) + 1;
  // The wall is printed as its whole part and one rounded digit: 5.8 gives 5, then 5.8 * 10 + 0.5
  // is cut to 58, whose last digit is 8, hence "63x5.8". The 0.5 guards against a product just
  // under 58. Table walls need at most one decimal, since a carry would not reach the whole part.
  p.name = std::string(prefix) + " " + std::to_string(static_cast<int>(r.outer)) + "x" +
           std::to_string(static_cast<int>(r.wall)) + "." +
           std::to_string(static_cast<int>(r.wall * 10 + 0.5) % 10);
  p.outer_mm = r.outer;
  p.wall_mm = r.wall;
  p.roughness_mm = roughness;
  p.nominal_mm = r.nominal;
  p.material = material;
  out.push_back(std::move(p));
}

}  // namespace

std::vector<Pipe> pipe_catalogue() {
  std::vector<Pipe> out;
  // Steel has to come first: the sizing's pipe choice takes the first entry's material as steel
  // and any other as plastic.
  for (const PipeRow& r : kSteel) add(out, r, "Ст", "сталь электросварная", kSteelRoughness);
  for (const PipeRow& r : kPolyethylene) add(out, r, "ПЭ", "полиэтилен ПЭ100", kPolyethyleneRoughness);
  return out;
}

std::vector<District> city_districts() {
  return {{kCentre, "Центральный"}, {kNorth, "Северный"}, {kEast, "Заречный"},
          {kSouth, "Южный"},        {kWest, "Западный"}};
}

// The index wraps: with 24 names, k = 24 gives the first again.
std::string_view row_street(std::size_t k) { return kRowStreets[k % kRowStreets.size()]; }
std::string_view column_street(std::size_t k) { return kColumnStreets[k % kColumnStreets.size()]; }
std::string_view house_consumer(std::size_t k) { return kHouseConsumers[k % kHouseConsumers.size()]; }

}  // namespace netgen
