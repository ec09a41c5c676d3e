// The POSIX side of the server's socket calls: poll, an eventfd to wake.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "netdesk/web/sockets.hpp"

namespace netdesk::web::net {
namespace {

int poll_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

void address_text(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    port = ntohs(a.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
    ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    port = ntohs(a.sin6_port);
  }
  ip = text;
}

template <class Get>
void name_of(Get get, Socket sock, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  if (get(sock, reinterpret_cast<sockaddr*>(&addr), &length) == 0) address_text(addr, ip, port);
}

}  // namespace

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

Ready wait_for(Socket sock, bool write, const Wake* wake, Clock::time_point deadline) {
  for (;;) {
    pollfd fds[2] = {{sock, static_cast<short>(write ? POLLOUT : POLLIN), 0}, {wake ? wake->handle() : -1, POLLIN, 0}};
    int n = ::poll(fds, wake ? 2 : 1, poll_ms(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Ready::woken_or_failed;
    if (wake && (fds[1].revents & POLLIN)) return Ready::woken_or_failed;
    if (fds[0].revents) return Ready::ready;
    if (Clock::now() >= deadline) return Ready::timeout;
  }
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

void peer_address(Socket sock, std::string& ip, int& port) { name_of(::getpeername, sock, ip, port); }
void local_address(Socket sock, std::string& ip, int& port) { name_of(::getsockname, sock, ip, port); }

void listen_options(Socket sock) {
  // The library would set SO_REUSEPORT, and the kernel would then split the
  // requests between this server and any other of the same user on the
  // port: one user's screens would show another's database. SO_REUSEADDR
  // alone still refuses a port somebody listens on, and lets a stopped
  // server be started again at once.
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void deepen_backlog(Socket sock) { ::listen(sock, SOMAXCONN); }

}  // namespace netdesk::web::net
