/*
 * Runs a program as a child process on a POSIX system and collects its exit code and printed
 * output. run_program joins parent and child with one pipe: the child turns itself into the
 * program in become, while the parent drains the pipe through read_all and then waits. The order
 * matters: the parent closes its write end, reads to the end, and only then waits. The remaining
 * functions find program files and the folder of the running executable.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "dosrt/cp866.hpp"
#include "netdesk/calc/process.hpp"

namespace netdesk::calc {
namespace {

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void become(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& dir, int out_fd) {
  ::dup2(out_fd, STDOUT_FILENO);
  ::dup2(out_fd, STDERR_FILENO);
  ::close(out_fd);
  const int null = ::open("/dev/null", O_RDONLY);
  if (null >= 0) ::dup2(null, STDIN_FILENO);
  if (::chdir(dir.c_str()) != 0) ::_exit(127);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

std::string read_all(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    // A read interrupted by a signal is tried again; another error ends the loop, and the bytes
    // read so far are returned.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  return bytes;
}

}  // namespace

ChildRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, OutputEncoding encoding) {
  ChildRun out;
  int pipe_fds[2];
  // O_CLOEXEC keeps the pipe's own descriptors out of the new program; the copies dup2 makes lack
  // the flag, so stdout and stderr survive the exec.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return out;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return out;
  }
  if (pid == 0) {
    ::close(pipe_fds[0]);
    become(program, args, dir, pipe_fds[1]);
  }
  ::close(pipe_fds[1]);
  // Read before waiting: a child that prints more than the pipe holds would block on its write and
  // never end.
  const std::string bytes = read_all(pipe_fds[0]);
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit code and keeps the −1.
  if (WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
  out.output = encoding == OutputEncoding::cp866 ? dosrt::cp866_to_utf8(bytes) : bytes;
  return out;
}

std::filesystem::path program_file(const std::filesystem::path& folder, const std::string& name) {
  return folder / name;
}

bool can_start(const std::filesystem::path& program) { return ::access(program.c_str(), X_OK) == 0; }

std::filesystem::path programs_folder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path();
}

}  // namespace netdesk::calc
