// The Windows side of netdesk's child processes: CreateProcessW with the
// program's own command line quoted as the C runtime parses it back, in the
// working directory, input from NUL, both output streams into one pipe that
// is the only handle the child inherits (a server's sockets stay its own).
#include <windows.h>

#include <string>
#include <vector>

#include "dosrt/cp866.hpp"
#include "dosrt/filename.hpp"
#include "netdesk/calc/process.hpp"

namespace netdesk::calc {
namespace {

std::wstring wide(const std::string& utf8) { return dosrt::path_from_utf8(utf8).wstring(); }

// One argument as CommandLineToArgvW and the C runtime read it: quoted when it
// holds a blank or a quote, backslashes doubled only before a quote.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(2 * slashes, L'\\');
  return out + L"\"";
}

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset() {
    if (h != nullptr) CloseHandle(h);
    h = nullptr;
  }
};

// Starts the child with only `inherit` passed on; its process handle, or null.
HANDLE start(const std::filesystem::path& program, std::wstring command, const std::filesystem::path& dir,
             HANDLE input, HANDLE output) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return nullptr;
  HANDLE inherit[2] = {input, output};
  HANDLE process = nullptr;
  if (UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit, sizeof inherit, nullptr,
                                nullptr)) {
    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof info;
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = input;
    info.StartupInfo.hStdOutput = output;
    info.StartupInfo.hStdError = output;
    info.lpAttributeList = attributes;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                       EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, dir.c_str(), &info.StartupInfo,
                       &started)) {
      CloseHandle(started.hThread);
      process = started.hProcess;
    }
  }
  DeleteProcThreadAttributeList(attributes);
  return process;
}

}  // namespace

std::filesystem::path program_file(const std::filesystem::path& folder, const std::string& name) {
  return folder / (name + ".exe");
}

bool can_start(const std::filesystem::path& program) {
  std::error_code ec;
  return std::filesystem::is_regular_file(program, ec);
}

ChildRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, OutputEncoding encoding) {
  ChildRun out;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return out;
  Handle reader(read_end);
  Handle writer(write_end);
  SetHandleInformation(reader.h, HANDLE_FLAG_INHERIT, 0);
  Handle null(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                          nullptr));
  if (null.h == nullptr) return out;

  std::wstring command = quoted(program.wstring());
  for (const std::string& a : args) command += L" " + quoted(wide(a));
  Handle process(start(program, std::move(command), dir, null.h, writer.h));
  // The child holds its own copies now: the pipe ends when the child ends.
  writer.reset();
  null.reset();
  if (process.h == nullptr) return out;

  std::string bytes;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(reader.h, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  WaitForSingleObject(process.h, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(process.h, &code)) out.exit_code = static_cast<int>(code);
  out.output = encoding == OutputEncoding::cp866 ? dosrt::cp866_to_utf8(bytes) : bytes;
  return out;
}

std::filesystem::path programs_folder() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      return std::filesystem::path(name).parent_path();
    }
    name.resize(name.size() * 2);
  }
}

}  // namespace netdesk::calc
