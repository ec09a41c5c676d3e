// The Windows side of the server's socket calls: WSAPoll, and for the wake a
// UDP socket on the loopback that sends itself one datagram (WSAPoll waits
// on sockets only).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>
#include <stdexcept>
#include <string>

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
    auto a = reinterpret_cast<const sockaddr_in&>(addr);
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    port = ntohs(a.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    auto a = reinterpret_cast<const sockaddr_in6&>(addr);
    ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    port = ntohs(a.sin6_port);
  }
  ip = text;
}

template <class Get>
void name_of(Get get, Socket sock, std::string& ip, int& port) {
  sockaddr_storage addr{};
  int length = sizeof addr;
  if (get(sock, reinterpret_cast<sockaddr*>(&addr), &length) == 0) address_text(addr, ip, port);
}

[[noreturn]] void failed(const char* what) {
  throw std::runtime_error(std::string("Сервер не запущен: сокет для своих соединений не создан (") + what +
                           ", код Windows " + std::to_string(WSAGetLastError()) + ")");
}

// Each call moves bytes without waiting when asked to: the socket is made
// non-blocking for it and blocking again after.
template <class Move>
long moved(Socket sock, bool dont_wait, Move move) {
  u_long on = dont_wait ? 1 : 0;
  if (dont_wait) ::ioctlsocket(sock, FIONBIO, &on);
  const int n = move();
  if (dont_wait) {
    const int error = WSAGetLastError();
    on = 0;
    ::ioctlsocket(sock, FIONBIO, &on);
    WSASetLastError(error);
  }
  return n == SOCKET_ERROR ? -1 : n;
}

}  // namespace

Wake::Wake() {
  handle_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (handle_ == INVALID_SOCKET) failed("socket");
  sockaddr_in here{};
  here.sin_family = AF_INET;
  here.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof here;
  if (::bind(handle_, reinterpret_cast<sockaddr*>(&here), sizeof here) != 0 ||
      ::getsockname(handle_, reinterpret_cast<sockaddr*>(&here), &length) != 0) {
    ::closesocket(handle_);
    failed("bind");
  }
  sender_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (sender_ == INVALID_SOCKET || ::connect(sender_, reinterpret_cast<sockaddr*>(&here), sizeof here) != 0) {
    ::closesocket(handle_);
    if (sender_ != INVALID_SOCKET) ::closesocket(sender_);
    failed("connect");
  }
}

Wake::~Wake() {
  ::closesocket(sender_);
  ::closesocket(handle_);
}

void Wake::raise() { ::send(sender_, "w", 1, 0); }

void Wake::clear() {
  char sink[16];
  while (moved(handle_, true, [&] { return ::recv(handle_, sink, sizeof sink, 0); }) > 0) {
  }
}

Ready wait_for(Socket sock, bool write, const Wake* wake, Clock::time_point deadline) {
  for (;;) {
    WSAPOLLFD fds[2] = {{sock, static_cast<short>(write ? POLLOUT : POLLIN), 0},
                        {wake ? wake->handle() : INVALID_SOCKET, POLLIN, 0}};
    const int n = ::WSAPoll(fds, wake ? 2 : 1, poll_ms(deadline));
    if (n == SOCKET_ERROR) return Ready::woken_or_failed;
    if (wake && (fds[1].revents & POLLIN)) return Ready::woken_or_failed;
    if (fds[0].revents) return Ready::ready;
    if (Clock::now() >= deadline) return Ready::timeout;
  }
}

long receive(Socket sock, char* data, std::size_t size, bool dont_wait) {
  const int n = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
  return moved(sock, dont_wait, [&] { return ::recv(sock, data, n, 0); });
}

long send(Socket sock, const char* data, std::size_t size, bool dont_wait) {
  const int n = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
  return moved(sock, dont_wait, [&] { return ::send(sock, data, n, 0); });
}

bool would_block() { return WSAGetLastError() == WSAEWOULDBLOCK; }

void shutdown_write(Socket sock) { ::shutdown(sock, SD_SEND); }
void shutdown_both(Socket sock) { ::shutdown(sock, SD_BOTH); }
void close(Socket sock) { ::closesocket(sock); }

void peer_address(Socket sock, std::string& ip, int& port) { name_of(::getpeername, sock, ip, port); }
void local_address(Socket sock, std::string& ip, int& port) { name_of(::getsockname, sock, ip, port); }

void listen_options(Socket sock) {
  // On Windows SO_REUSEADDR would let a second server take over a port this
  // one listens on; SO_EXCLUSIVEADDRUSE refuses any other bind of it.
  BOOL yes = TRUE;
  ::setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
}

void deepen_backlog(Socket sock) { ::listen(sock, SOMAXCONN); }

}  // namespace netdesk::web::net
