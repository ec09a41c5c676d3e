// What a design office writes once into the main inscription of its drawings:
// the organisation, the designation, the object, the stage, the drawing's name
// and the people of the signature table, read from a small settings file
// (--stamp FILE) of "key = value" lines in UTF-8:
//
//   # comments and blank lines are passed over
//   organisation = ООО «Газпроект»
//   designation  = 123-2026-ГСН
//   object       = Газоснабжение пос. Заречный
//   stage        = П
//   drawing      = Схема газораспределительной сети
//   sign         = Разраб. ; Иванов ; 12.26
//   sign         = Пров. ; Петров
//
// A "sign" line is one row of the signature table: the role, the surname and,
// optionally, the date, apart by ";"; at most eight rows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace schemview {

struct Signer {
  std::string role, surname, date;  // UTF-8
};

struct Stamp {
  std::string organisation, designation, object, stage, drawing;  // UTF-8; empty when not given
  std::vector<Signer> signers;
};

inline constexpr std::size_t kMostSigners = 8;         // rows of the signature table
inline constexpr std::size_t kMostStampBytes = 16384;  // a settings file larger is no settings file

struct StampRead {
  std::optional<Stamp> stamp;
  std::string error;  // "FILE:LINE: what is wrong; what to do", when stamp is empty
};

// The settings of `text`, the bytes of the file named `name` (for messages).
StampRead parse_stamp(std::string_view text, std::string_view name);

}  // namespace schemview
