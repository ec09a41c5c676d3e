// The POSIX side of the server's socket calls: poll, an eventfd to wake.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "netdesk/web/sockets.hpp"
#include "netdesk/web/sockets_host.hpp"

namespace netdesk::web::net {

Wake::Wake() : handle_(::eventfd(0, EFD_CLOEXEC)) {
  if (handle_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}
Wake::~Wake() { ::close(handle_); }
void Wake::raise() {
  std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(handle_, &one, sizeof one);
}
void Wake::clear() {
  std::uint64_t count = 0;
  [[maybe_unused]] auto got = ::read(handle_, &count, sizeof count);
}

Polled host_poll(Socket sock, bool write, const Wake* wake, int ms) {
  pollfd fds[2] = {{sock, static_cast<short>(write ? POLLOUT : POLLIN), 0}, {wake ? wake->handle() : -1, POLLIN, 0}};
  const int n = ::poll(fds, wake ? 2 : 1, ms);
  if (n < 0) return errno == EINTR ? Polled::nothing : Polled::failed;
  if (wake && (fds[1].revents & POLLIN)) return Polled::woken;
  return fds[0].revents ? Polled::ready : Polled::nothing;
}

long receive(Socket sock, char* data, std::size_t size, bool dont_wait) {
  ssize_t n;
  do n = ::recv(sock, data, size, dont_wait ? MSG_DONTWAIT : 0);
  while (n < 0 && errno == EINTR);
  return n;
}

long send(Socket sock, const char* data, std::size_t size, bool dont_wait) {
  ssize_t n;
  do n = ::send(sock, data, size, MSG_NOSIGNAL | (dont_wait ? MSG_DONTWAIT : 0));
  while (n < 0 && errno == EINTR);
  return n;
}

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

void shutdown_write(Socket sock) { ::shutdown(sock, SHUT_WR); }

void shutdown_both(Socket sock) { ::shutdown(sock, SHUT_RDWR); }
void close(Socket sock) { ::close(sock); }

void listen_options(Socket sock) {
  // The library would set SO_REUSEPORT, and the kernel would then split the
  // requests between this server and any other of the same user on the
  // port: one user's screens would show another's database. SO_REUSEADDR
  // alone still refuses a port somebody listens on, and lets a stopped
  // server be started again at once.
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace netdesk::web::net
