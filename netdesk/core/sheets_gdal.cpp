// The sheets of a workbook through GDAL/OGR: its XLSX and ODS drivers read
// both formats, each sheet a layer and each row a feature, as texts.
#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

#include "netdesk/core/database.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/sheets.hpp"

namespace netdesk::sheets {
namespace {

// A workbook larger than this is no network's input (a town of 10⁶ sections
// saves to some 40 MB); a larger one, or a zip that unpacks to gigabytes, is
// refused before GDAL reads it.
constexpr std::uintmax_t kMaxBytes = 256u << 20;

[[noreturn]] void refuse(const std::filesystem::path& file, const std::string& why) {
  throw Refusal("Книга " + file.string() + " не прочитана: " + why);
}

// GDAL's messages are English and would go to standard error: they are held
// back while the workbook is read, and the user is told in Russian.
class QuietGdal {
  static constexpr const char* kOptions[] = {"OGR_XLSX_HEADERS", "OGR_XLSX_FIELD_TYPES", "OGR_ODS_HEADERS",
                                             "OGR_ODS_FIELD_TYPES"};

 public:
  QuietGdal() {
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // Every cell a text, and no row taken for a header: the import reads
    // the header row itself, by the rules of a CSV file. GDAL 3.6 takes
    // these as configuration, not as the drivers' open options.
    for (const char* option : kOptions) CPLSetThreadLocalConfigOption(option, std::strstr(option, "HEADERS") ? "DISABLE" : "STRING");
  }
  ~QuietGdal() {
    for (const char* option : kOptions) CPLSetThreadLocalConfigOption(option, nullptr);
    CPLPopErrorHandler();
  }
  QuietGdal(const QuietGdal&) = delete;
  QuietGdal& operator=(const QuietGdal&) = delete;
};

struct CloseDataset {
  void operator()(void* dataset) const { GDALClose(dataset); }
};

SheetRows read_layer(const std::filesystem::path& file, OGRLayerH layer) {
  SheetRows sheet{OGR_L_GetName(layer), {}};
  OGR_L_ResetReading(layer);
  OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
  const int width = OGR_FD_GetFieldCount(definition);
  if (static_cast<std::size_t>(width) > csv::kMaxFields)
    refuse(file, "на листе «" + sheet.name + "» столбцов " + std::to_string(width) + ", больше " +
                     std::to_string(csv::kMaxFields) + "; уберите лишние столбцы");
  int line = 0;
  while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
    // Without a header row GDAL numbers the rows from 1 as the sheet does.
    const GIntBig fid = OGR_F_GetFID(feature);
    line = fid > 0 && fid < (1 << 30) ? static_cast<int>(fid) : line + 1;
    csv::Row row{{}, line};
    int last = -1;
    for (int f = 0; f < width; ++f)
      if (OGR_F_IsFieldSetAndNotNull(feature, f)) last = f;
    for (int f = 0; f <= last; ++f) {
      row.fields.emplace_back(OGR_F_IsFieldSetAndNotNull(feature, f) ? OGR_F_GetFieldAsString(feature, f) : "");
      if (row.fields.back().size() > csv::kMaxFieldBytes) {
        OGR_F_Destroy(feature);
        refuse(file, "лист «" + sheet.name + "», строка " + std::to_string(line) + ": в ячейке больше " +
                         std::to_string(csv::kMaxFieldBytes) + " байт");
      }
    }
    OGR_F_Destroy(feature);
    if (!row.fields.empty()) sheet.rows.push_back(std::move(row));
  }
  return sheet;
}

}  // namespace

std::vector<SheetRows> read(const std::filesystem::path& file) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) refuse(file, files::error_text(ec.value()));
  if (size > kMaxBytes)
    refuse(file, "файл больше " + std::to_string(kMaxBytes >> 20) + " МБ; разделите данные на несколько книг");
  QuietGdal quiet;
  // Only the two spreadsheet drivers: a file named .xlsx is never read as
  // anything else.
  const char* const drivers[] = {"XLSX", "ODS", nullptr};
  std::unique_ptr<void, CloseDataset> dataset(
      GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr));
  if (!dataset)
    refuse(file, "это не книга Excel (.xlsx) и не таблица OpenDocument (.ods), или файл повреждён; "
                 "сохраните его из табличной программы заново");
  std::vector<SheetRows> sheets;
  for (int i = 0; i < GDALDatasetGetLayerCount(dataset.get()); ++i)
    sheets.push_back(read_layer(file, GDALDatasetGetLayer(dataset.get(), i)));
  return sheets;
}

}  // namespace netdesk::sheets
