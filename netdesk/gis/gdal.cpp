/*
 * Opens, creates and closes GIS files through GDAL and turns its failures into Refusal messages in
 * Russian. While an ErrorCatch stands, GDAL's errors go to a per-thread record, which fail() reads
 * for the reason and then clears. So create, open and close are to be called under an ErrorCatch
 * on the same thread; it also registers the drivers that create and open need.
 */
#include "netdesk/gis/gdal.hpp"

#include <cpl_error.h>
#include <gdal_priv.h>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "dosrt/filename.hpp"
#include "netdesk/core/database.hpp"
#include "netdesk/core/files.hpp"

namespace netdesk::gis {
namespace {

// The order matters: the first entry is the one used for a file name without an extension.
constexpr Format kFormats[] = {
    {"GPKG", ".gpkg", "GeoPackage", false},
    {"GeoJSON", ".geojson", "GeoJSON", true},
    {"GeoJSON", ".json", "GeoJSON", true},
    {"ESRI Shapefile", ".shp", "Shapefile", true},
};

// The last error GDAL reported on this thread while an ErrorCatch stood.
struct Caught {
  CPLErr level = CE_None;
  CPLErrorNum number = CPLE_None;
};
thread_local Caught caught;

void CPL_STDCALL keep_error(CPLErr level, CPLErrorNum number, const char*) {
  // Warnings and debug messages are passed over; of several failures the latest stays.
  if (level >= CE_Failure) caught = {level, number};
}

void register_drivers() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

// What GDAL's error number means for the user, in Russian.
std::string reason(CPLErrorNum number) {
  switch (number) {
    case CPLE_OpenFailed: return "файл не открылся: это не файл этого формата или он повреждён";
    case CPLE_FileIO: return "ошибка чтения или записи файла (нет места на диске или файл повреждён)";
    case CPLE_NoWriteAccess: return "нет прав на запись";
    case CPLE_OutOfMemory: return "не хватило памяти";
    case CPLE_NotSupported: return "формат не поддерживает этого";
    case CPLE_None: return "";
    default: return "библиотека GDAL сообщила об ошибке";
  }
}

}  // namespace

const Format& format_of(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  if (extension.empty()) return kFormats[0];
  for (const Format& format : kFormats)
    if (dosrt::equal_ignoring_case(extension, format.extension)) return format;
  throw Refusal("Файл " + file.string() + ": неизвестный формат ГИС «" + extension +
                "»; укажите файл .gpkg (GeoPackage), .geojson (GeoJSON) или .shp (Shapefile)");
}

// The record is cleared so that an error left from earlier work is not given as the reason for a
// new one. GDAL keeps its handler stack per thread, so the object must be destroyed on the thread
// that made it, inner ones first.
ErrorCatch::ErrorCatch() {
  register_drivers();
  caught = {};
  CPLPushErrorHandler(keep_error);
}

ErrorCatch::~ErrorCatch() { CPLPopErrorHandler(); }

void fail(const std::filesystem::path& file, std::string_view what) {
  std::string message = "Файл " + file.string() + ": " + std::string(what);
  const std::string why = reason(caught.number);
  if (!why.empty()) message += " (" + why + ")";
  // Cleared before the throw, so the next message on this thread does not repeat this reason.
  caught = {};
  throw Refusal(message);
}

void DatasetClose::operator()(GDALDataset* dataset) const { GDALClose(dataset); }

Dataset create(const Format& format, const std::filesystem::path& file) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(std::string(format.driver).c_str());
  if (!driver) fail(file, "в этой сборке GDAL нет драйвера " + std::string(format.title));
  Dataset dataset(driver->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!dataset) fail(file, "не удалось создать файл " + std::string(format.title));
  return dataset;
}

Dataset open(const std::filesystem::path& file) {
  // The host's reason first (no such file, no access): GDAL would only say
  // that it could not recognise the file.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Refusal("Не удалось открыть файл " + file.string() + ": " + files::error_text(errno));
  ::close(fd);
  Dataset dataset(static_cast<GDALDataset*>(
      GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
  if (!dataset)
    fail(file, "не удалось прочитать слои ГИС: это не файл GeoPackage, Shapefile или GeoJSON, или он повреждён");
  return dataset;
}

void close(Dataset& dataset, const std::filesystem::path& file) {
  // Ownership is given up before the close: otherwise the deleter would close the dataset a second
  // time, for instance when fail() throws.
  GDALDataset* raw = dataset.release();
  // Forgets earlier errors, so what is found after GDALClose comes from the close itself. GDAL may
  // hold writes back until then, and a full disk can show up only here.
  caught = {};
  GDALClose(raw);
  if (caught.level >= CE_Failure) fail(file, "не удалось дописать файл");
}

}  // namespace netdesk::gis
