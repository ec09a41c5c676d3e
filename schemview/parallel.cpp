#include "parallel.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <malloc.h>
#endif

namespace schemview {

std::size_t worker_count(int jobs, std::size_t most) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted = jobs > 0 ? static_cast<std::size_t>(jobs) : cores;
  return std::max<std::size_t>(1, std::min(wanted, most));
}

void for_each_index(int jobs, std::size_t count, const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  const auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < count;) {
      try {
        task(k);
      } catch (...) {
        const std::lock_guard<std::mutex> g(failure_lock);
        if (!failure) failure = std::current_exception();
        next = count;  // the others take no new task
      }
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t t = 1; t < worker_count(jobs, count); ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

namespace {

Made made_here(std::size_t k, const std::function<bool(std::size_t, std::string&)>& task) {
  std::string out;
  if (task(k, out)) return {std::move(out), {}};
  return {std::nullopt, std::move(out)};
}

#ifndef _WIN32

// A child at work: the pipe it writes its bytes into, and what came so far.
struct Child {
  pid_t pid = -1;
  int fd = -1;
  std::size_t k = 0;
  std::string got;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// In the child: the task, its bytes into the pipe, and an exit status that
// says whether they are the bytes (0) or the complaint (1). _exit, so that
// nothing of the parent's (buffered output, destructors) runs twice.
[[noreturn]] void be_child(int fd, std::size_t k, const std::function<bool(std::size_t, std::string&)>& task) {
  std::string out;
  bool made = false;
  try {
    made = task(k, out);
  } catch (const std::exception& e) {
    out = e.what();
  } catch (...) {
    out.clear();
  }
  const bool written = write_all(fd, out);
  ::_exit(!written ? 3 : made ? 0 : 1);
}

std::optional<Child> start(std::size_t k, const std::function<bool(std::size_t, std::string&)>& task) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    be_child(ends[1], k, task);
  }
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    return std::nullopt;
  }
  return Child{pid, ends[0], k, {}};
}

// The child's end: its bytes, or why there are none.
Made finish(Child& c) {
  ::close(c.fd);
  int status = 0;
  while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {std::move(c.got), {}};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1) return {std::nullopt, std::move(c.got)};
  const std::string how = WIFSIGNALED(status) ? "по сигналу " + std::to_string(WTERMSIG(status))
                                              : "с кодом " + std::to_string(WEXITSTATUS(status));
  return {std::nullopt, "процесс части " + std::to_string(c.k + 1) + " завершился " + how +
                            " (не хватило памяти?); попробуйте --jobs 1"};
}

// Reads what the children wrote until one of them is done; returns its index.
std::size_t read_until_one_ends(std::vector<Child>& running) {
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    for (const Child& c : running) fds.push_back({c.fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return 0;  // cannot wait: the first child is read to its end below
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      char buf[65536];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) running[i].got.append(buf, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR) return i;
    }
  }
}

#endif

}  // namespace

std::vector<Made> make_in_processes(int jobs, std::size_t count,
                                    const std::function<bool(std::size_t k, std::string& out)>& task,
                                    const std::vector<std::size_t>& memory, std::size_t budget) {
  std::vector<Made> made(count);
  const std::size_t most = worker_count(jobs, count);
#ifndef _WIN32
  if (most > 1) {
    // What this process freed goes back to the system before the children
    // share its pages: they would otherwise hold it too.
    ::malloc_trim(0);
    std::vector<Child> running;
    std::size_t taken = 0;  // of the budget, by the running children
    const auto needs = [&](std::size_t k) { return k < memory.size() ? memory[k] : 0; };
    const auto end_one = [&] {
      const std::size_t i = read_until_one_ends(running);
      // Read to the end (a poll that failed returns before it).
      for (char buf[65536];;) {
        const ssize_t n = ::read(running[i].fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        running[i].got.append(buf, static_cast<std::size_t>(n));
      }
      made[running[i].k] = finish(running[i]);
      taken -= needs(running[i].k);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    };
    for (std::size_t k = 0; k < count; ++k) {
      while (running.size() == most || (!running.empty() && budget > 0 && taken + needs(k) > budget)) end_one();
      if (auto c = start(k, task)) {
        running.push_back(std::move(*c));
        taken += needs(k);
      } else {
        made[k] = made_here(k, task);  // no pipe or no process to be had: here, then
      }
    }
    while (!running.empty()) end_one();
    return made;
  }
#endif
  for (std::size_t k = 0; k < count; ++k) made[k] = made_here(k, task);
  return made;
}

}  // namespace schemview
