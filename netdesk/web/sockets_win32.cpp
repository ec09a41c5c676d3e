// The Windows side of the server's socket calls: WSAPoll, and for the wake a
// UDP socket on the loopback that sends itself one datagram (WSAPoll waits
// on sockets only).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "netdesk/web/sockets.hpp"
#include "netdesk/web/sockets_host.hpp"

namespace netdesk::web::net {
namespace {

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

Polled host_poll(Socket sock, bool write, const Wake* wake, int ms) {
  WSAPOLLFD fds[2] = {{sock, static_cast<short>(write ? POLLOUT : POLLIN), 0},
                      {wake ? wake->handle() : INVALID_SOCKET, POLLIN, 0}};
  const int n = ::WSAPoll(fds, wake ? 2 : 1, ms);
  if (n == SOCKET_ERROR) return Polled::failed;
  if (wake && (fds[1].revents & POLLIN)) return Polled::woken;
  return fds[0].revents ? Polled::ready : Polled::nothing;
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

void listen_options(Socket sock) {
  // On Windows SO_REUSEADDR would let a second server take over a port this
  // one listens on; SO_EXCLUSIVEADDRUSE refuses any other bind of it.
  BOOL yes = TRUE;
  ::setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
}

}  // namespace netdesk::web::net
