// The Windows side of the command line's host: UTF-16 to the console through
// WriteConsoleW (UTF-8 bytes when redirected), Ctrl+C and the closing of the
// console through a console control handler, the browser through the shell.
#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <streambuf>

#include "netdesk/cli/host.hpp"

namespace netdesk::cli {
namespace {

// A stream buffer that hands complete UTF-8 text to the console as UTF-16;
// a character split between two writes waits for its last bytes.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (c == '\n' || pending_.size() >= 4096) write_complete();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<std::size_t>(n));
    if (pending_.size() >= 4096 || pending_.find('\n') != std::string::npos) write_complete();
    return n;
  }
  int sync() override {
    write_complete();
    return 0;
  }

 private:
  // The length of `pending_` without a trailing incomplete UTF-8 sequence.
  std::size_t complete_length() const {
    std::size_t end = pending_.size();
    std::size_t back = 0;
    while (back < 4 && back < end && (static_cast<unsigned char>(pending_[end - 1 - back]) & 0xC0) == 0x80) ++back;
    if (back < end) {
      const auto lead = static_cast<unsigned char>(pending_[end - 1 - back]);
      const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (need > back + 1) return end - back - 1;
    }
    return end;
  }

  void write_complete() {
    const std::size_t n = complete_length();
    if (n == 0) return;
    const int count = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(n), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(n), wide.data(), count);
    DWORD written = 0;
    WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    pending_.erase(0, n);
  }

  HANDLE console_;
  std::string pending_;
};

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// One stream: the console's buffer (kept to the end of the process, which
// flushes the streams after every static object is gone), or binary mode.
void prepare(std::ostream& stream, DWORD which, std::FILE* file) {
  const HANDLE handle = GetStdHandle(which);
  if (is_console(handle)) {
    stream.flush();
    stream.rdbuf(new ConsoleBuffer(handle));
  } else {
    _setmode(_fileno(file), _O_BINARY);
  }
}

std::atomic<std::function<void()>*> stop_request{nullptr};
HANDLE served = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  std::function<void()>* stop = stop_request.load();
  if (stop == nullptr) return FALSE;
  (*stop)();
  // Closing the window ends the process when this returns: the server is
  // given a moment to finish the requests in flight.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    WaitForSingleObject(served, 3000);
  return TRUE;
}

}  // namespace

void prepare_console() {
  prepare(std::cout, STD_OUTPUT_HANDLE, stdout);
  prepare(std::cerr, STD_ERROR_HANDLE, stderr);
}

void serve_until_interrupted(const std::function<void()>& serve, const std::function<void()>& stop) {
  std::function<void()> request = stop;
  served = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  stop_request = &request;
  SetConsoleCtrlHandler(on_console_event, TRUE);
  serve();
  SetConsoleCtrlHandler(on_console_event, FALSE);
  stop_request = nullptr;
  if (served != nullptr) SetEvent(served);
}

const bool kOpenBrowserByDefault = true;

bool open_browser(const std::string& address) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, address.data(), static_cast<int>(address.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, address.data(), static_cast<int>(address.size()), wide.data(), n);
  // Only an http address of this server is ever passed: the shell opens it
  // in the default browser, never as a program.
  if (wide.rfind(L"http://", 0) != 0) return false;
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace netdesk::cli
