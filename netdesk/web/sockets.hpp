// The few socket calls of the server's own connection handling, one
// interface over each host's (sockets_posix.cpp, sockets_win32.cpp; what
// they share in sockets.cpp): waiting with a deadline and a wake-up, reading
// and writing what is there, closing.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace netdesk::web::net {

using Socket = socket_t;  // the library's: int on POSIX, SOCKET on Windows
using Clock = std::chrono::steady_clock;

// Readable by wait_for() once raised, until cleared: wakes every connection
// waiting on a client when the server stops.
class Wake {
 public:
  Wake();  // throws std::system_error
  ~Wake();
  Wake(const Wake&) = delete;
  Wake& operator=(const Wake&) = delete;
  void raise();
  void clear();
  Socket handle() const { return handle_; }

 private:
  Socket handle_;
#ifdef _WIN32
  Socket sender_;
#endif
};

enum class Ready { timeout, ready, woken_or_failed };
// Waits until `sock` can be read (or written, `write`), `wake` (when given)
// is raised, or the deadline passes.
Ready wait_for(Socket sock, bool write, const Wake* wake, Clock::time_point deadline);

// What was received or sent: bytes (> 0), 0 at the peer's end, -1 on an
// error; `dont_wait`: -1 at once when nothing can be moved now.
long receive(Socket sock, char* data, std::size_t size, bool dont_wait);
long send(Socket sock, const char* data, std::size_t size, bool dont_wait);
// The last receive or send failed only because it would have waited.
bool would_block();

void shutdown_write(Socket sock);
void shutdown_both(Socket sock);
void close(Socket sock);

// The peer's or this end's address as text and port.
void peer_address(Socket sock, std::string& ip, int& port);
void local_address(Socket sock, std::string& ip, int& port);

// Options of the listening socket: a port somebody listens on is refused,
// never shared, and a stopped server can listen on its port again at once.
void listen_options(Socket sock);
// A deeper queue of connections waiting to be accepted than the library's 5.
void deepen_backlog(Socket sock);

}  // namespace netdesk::web::net
