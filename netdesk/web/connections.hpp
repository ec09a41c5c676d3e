// The server's connections, kept apart so that no client can hold up another.
//
// The HTTP library gives each connection to one of a fixed number of worker
// threads, which then waits on that connection for as long as its client
// keeps sending a header line now and then, or keeps it alive doing nothing:
// as many slow or idle clients as there are workers stop the server
// answering anybody. Here each connection gets a thread of its own (so a new
// client never waits for a free worker), a request's head must arrive whole
// within a deadline, an idle kept-alive connection is closed after a while
// and at once when the server stops, and one peer address may hold only so
// many connections (and everyone together a larger number).
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "netdesk/web/server.hpp"
#include "netdesk/web/sockets.hpp"

namespace netdesk::web {

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionLimits limits);
  ~GuardedServer() override;
  GuardedServer(const GuardedServer&) = delete;
  GuardedServer& operator=(const GuardedServer&) = delete;
  // After a bind: room for many connections waiting to be accepted.
  void deepen_backlog();

 private:
  class Queue;
  class Connection;

  // Called by the library's accept loop for every accepted socket.
  bool process_and_close_socket(socket_t sock) override;
  void serve(socket_t sock, const std::string& peer);
  bool admit(const std::string& peer);
  void release(const std::string& peer);
  // The accept loop has ended: wake the waiting connections, wait for all.
  void close_all();

  ConnectionLimits limits_;
  std::unique_ptr<net::Wake> wake_;  // raised once the server stops
  std::mutex mutex_;
  std::condition_variable done_;
  bool stopping_ = false;
  std::size_t open_ = 0;
  std::map<std::string, std::size_t> per_peer_;
};

}  // namespace netdesk::web
