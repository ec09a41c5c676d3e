// The POSIX side of the command line's host: the streams need nothing; the
// stop signals go to a thread of their own; no browser is opened (the
// address is printed for the user to open).
#include <pthread.h>

#include <csignal>
#include <thread>

#include "netdesk/cli/host.hpp"

namespace netdesk::cli {
namespace {

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void prepare_console() {}

void serve_until_interrupted(const std::function<void()>& serve, const std::function<void()>& stop) {
  // SIGINT and SIGTERM are blocked here, before the server's threads start,
  // so that only the watcher takes them.
  sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread watcher([&stop, signals] {
    int received = 0;
    sigwait(&signals, &received);
    stop();
  });
  serve();
  // Stopped by a signal: the watcher is done. Stopped otherwise: wake it.
  pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
}

const bool kOpenBrowserByDefault = false;

bool open_browser(const std::string&) { return false; }

}  // namespace netdesk::cli
