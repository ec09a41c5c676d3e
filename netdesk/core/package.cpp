#include "netdesk/core/package.hpp"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <numeric>
#include <thread>

#include "netdesk/core/database.hpp"
#include "netdesk/core/files.hpp"

namespace netdesk::package {
namespace {

// A fast level of zlib's: a workbook's XML is so repetitive that it still
// comes to about a sixth of its size, in a third of the time of zlib's
// default level. Level 2 deflated the 10⁵-section workbook as fast as
// level 1 and 6 % smaller; level 4 made it as small as the default level
// (17.2 MB instead of 19.6) but took a fifth longer.
constexpr int kLevel = 2;

[[noreturn]] void refuse(const std::filesystem::path& shown, const std::string& why) {
  throw Refusal("Не удалось записать книгу " + shown.string() + ": " + why);
}

}  // namespace

struct Stream::State {
  z_stream z{};
  Deflated out;
  std::size_t used = 0;  // of out.bytes
  bool open = false;
};

Stream::Stream() : state_(std::make_unique<State>()) {
  // raw deflate (negative window bits): the zip's own headers frame it
  if (deflateInit2(&state_->z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  state_->open = true;
  state_->out.crc = crc32_z(0, nullptr, 0);
}

Stream::~Stream() {
  if (state_->open) deflateEnd(&state_->z);
}

void Stream::deflate_text(bool last) {
  State& s = *state_;
  const auto* bytes = reinterpret_cast<const Bytef*>(text.data());
  s.out.crc = crc32_z(s.out.crc, bytes, text.size());
  s.out.size += text.size();
  std::size_t left = text.size();
  s.z.next_in = const_cast<Bytef*>(bytes);
  for (;;) {
    // zlib counts in 32 bits: a text longer than that goes in by turns
    const uInt in = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
    s.z.avail_in = in;
    const int flush = last && in == left ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      if (s.out.bytes.size() - s.used < (1u << 16)) s.out.bytes.resize(std::max<std::size_t>(s.out.bytes.size() * 3 / 2, 1u << 18));
      s.z.next_out = reinterpret_cast<Bytef*>(s.out.bytes.data() + s.used);
      s.z.avail_out = static_cast<uInt>(std::min<std::size_t>(s.out.bytes.size() - s.used, 1u << 30));
      const uInt room = s.z.avail_out;
      status = deflate(&s.z, flush);
      if (status == Z_STREAM_ERROR) throw std::bad_alloc();
      s.used += room - s.z.avail_out;
    } while (s.z.avail_in > 0 || (flush == Z_FINISH && status != Z_STREAM_END) || s.z.avail_out == 0);
    left -= in;
    if (left == 0) break;
  }
  text.clear();
}

Stream::Deflated Stream::finish() {
  deflate_text(true);
  state_->out.bytes.resize(state_->used);
  return std::move(state_->out);
}

void write(const std::filesystem::path& file, const std::filesystem::path& shown, const std::vector<Part>& parts) {
  // Made on as many threads as there are cores and parts, the heaviest first
  // so that the last to finish is a light one.
  std::vector<Stream::Deflated> made(parts.size());
  std::vector<std::exception_ptr> failed(parts.size());
  std::vector<std::size_t> order(parts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return parts[a].weight > parts[b].weight; });
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < order.size();) {
      const std::size_t p = order[i];
      try {
        Stream stream;
        parts[p].make(stream);
        made[p] = stream.finish();
      } catch (...) {
        failed[p] = std::current_exception();
      }
    }
  };
  {
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, std::max<std::size_t>(parts.size(), 1));
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
  }
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);

  zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
  if (!zip) refuse(shown, files::error_text(errno));
  for (std::size_t p = 0; p < parts.size(); ++p) {
    // every part dated as zip's own beginning (1980-01-01): the same
    // workbook is the same bytes whenever it is written
    zip_fileinfo info{};
    info.tmz_date.tm_mday = 1;
    info.tmz_date.tm_year = 1980;
    const Stream::Deflated& part = made[p];
    errno = 0;
    bool ok = zipOpenNewFileInZip2(zip, parts[p].name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, kLevel, 1) == ZIP_OK;
    for (std::size_t at = 0; ok && at < part.bytes.size(); at += 1u << 30)
      ok = zipWriteInFileInZip(zip, part.bytes.data() + at, static_cast<unsigned>(std::min<std::size_t>(part.bytes.size() - at, 1u << 30))) == ZIP_OK;
    ok = ok && zipCloseFileInZipRaw(zip, part.size, part.crc) == ZIP_OK;
    if (!ok) {
      const int system = errno;
      zipClose(zip, nullptr);
      refuse(shown, system ? files::error_text(system) : "ошибка библиотеки minizip");
    }
  }
  errno = 0;
  if (zipClose(zip, nullptr) != ZIP_OK) refuse(shown, errno ? files::error_text(errno) : "ошибка библиотеки minizip");
}

}  // namespace netdesk::package
