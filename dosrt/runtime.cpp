/*
 * Owns the streams of one program run and carries its exit as an exception. open() picks memory or
 * the work directory and hands out a pointer that stays the runtime's; exit() closes what is left
 * and throws to run(), so it must be called from within a body that run() started. Console text
 * goes through the sinks of the options.
 */
#include "runtime.hpp"

#include <algorithm>
#include <cstdio>

#include "filename.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace dosrt {

namespace {

// Text mode on a console stream: every LF goes out as CR LF.
void print_text(const Sink& sink, std::string_view text) {
  if (!sink) return;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      sink(text);
      return;
    }
    // "a\nb" goes out as "a", CR LF, "b"; a CR already in front of an LF is kept, giving CR CR LF.
    if (lf > 0) sink(text.substr(0, lf));
    sink("\r\n");
    text.remove_prefix(lf + 1);
  }
}

Sink file_sink(std::FILE* f) {
#ifdef _WIN32
  _setmode(_fileno(f), _O_BINARY);
#endif
  return [f](std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);  // errors on the console are ignored
  };
}

}  // namespace

Runtime::Runtime(RunOptions options) : options_(std::move(options)) {}

Runtime::~Runtime() { close_all(); }

Stream* Runtime::open(std::string_view name, Mode mode) {
  if (options_.faults != nullptr && options_.faults->hit(Op::Open, name)) return nullptr;
  std::optional<RawFile> file;
  if (options_.memory != nullptr) {
    // Write makes the entry; Read and Update need one that exists, else bytes is null and the open
    // fails.
    std::string* bytes = mode == Mode::Write ? &options_.memory->create(name) : options_.memory->find(name);
    if (bytes != nullptr) file = RawFile::in_memory(*bytes);
  } else {
    file = RawFile::open(resolve_name(options_.dir, name), mode);
  }
  if (!file) return nullptr;
  streams_.push_back(std::make_unique<Stream>(std::string(name), std::move(*file), mode,
                                              options_.faults, options_.window));
  return streams_.back().get();
}

bool Runtime::close(Stream* stream) {
  const auto it = std::find_if(streams_.begin(), streams_.end(),
                               [stream](const auto& s) { return s.get() == stream; });
  // The pointer is only compared, so one already closed gives false unless a newer stream has its
  // address.
  if (it == streams_.end()) return false;
  const bool ok = (*it)->close();
  streams_.erase(it);
  return ok;
}

CloseAllResult Runtime::close_all() {
  CloseAllResult result;
  for (auto& s : streams_) {
    ++result.closed;
    // The name is copied here because clear() destroys the stream.
    if (!s->close()) result.failed.push_back(s->name());
  }
  streams_.clear();
  return result;
}

void Runtime::print_out(std::string_view text) { print_text(options_.out, text); }
void Runtime::print_err(std::string_view text) { print_text(options_.err, text); }

void Runtime::exit(int code) {
  close_all();
  throw ExitRequest{code};
}

int Runtime::run(const std::function<int()>& body) {
  try {
    // A plain return leaves open streams to close_all() or the destructor.
    return body();
  } catch (const ExitRequest& request) {
    return request.code;
  }
}

Sink stdout_sink() { return file_sink(stdout); }
Sink stderr_sink() { return file_sink(stderr); }

}  // namespace dosrt
