// What the server's socket calls share on every host: the names of the two
// ends, the deeper backlog, and the loop that waits with a deadline over the
// host's own poll (host_poll(), in sockets_posix.cpp and sockets_win32.cpp).
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <algorithm>

#include "netdesk/web/sockets.hpp"
#include "netdesk/web/sockets_host.hpp"

namespace netdesk::web::net {
namespace {

// A poll waits a minute at the most: the deadline is looked at again after.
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

Ready wait_for(Socket sock, bool write, const Wake* wake, Clock::time_point deadline) {
  for (;;) {
    switch (host_poll(sock, write, wake, poll_ms(deadline))) {
      case Polled::failed:
      case Polled::woken: return Ready::woken_or_failed;
      case Polled::ready: return Ready::ready;
      case Polled::nothing:
        if (Clock::now() >= deadline) return Ready::timeout;
        break;
    }
  }
}

void peer_address(Socket sock, std::string& ip, int& port) { name_of(::getpeername, sock, ip, port); }
void local_address(Socket sock, std::string& ip, int& port) { name_of(::getsockname, sock, ip, port); }

void deepen_backlog(Socket sock) { ::listen(sock, SOMAXCONN); }

}  // namespace netdesk::web::net
