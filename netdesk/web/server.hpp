// `netdesk serve`: the screens and the map of one database, served to a
// browser on this machine. One process, the threads of the HTTP library,
// a connection to the database for each request in flight.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace netdesk::web {

// How long and how many connections the server keeps: see connections.hpp.
struct ConnectionLimits {
  std::chrono::milliseconds head_timeout{10000};  // a request's whole head, from its first byte
  std::chrono::milliseconds idle_timeout{5000};   // a connection waiting for its (next) request
  std::chrono::milliseconds io_timeout{5000};     // each read of a body, each write of an answer
  std::size_t head_max_bytes = 64u << 10;         // the request line and every header together
  std::size_t keep_alive_requests = 100;          // requests on one connection before it is closed
  std::size_t per_peer = 32;                      // open connections from one address
  std::size_t total = 256;                        // open connections from everyone
};

struct Options {
  std::filesystem::path database;
  std::string listen = "127.0.0.1";  // another address only when asked for
  int port = 8080;                   // 0: any free port
  // Where uploads are unpacked, work files written and the complex run; every
  // file name a request gives is confined to it. Empty: "<database>.work"
  // beside the database.
  std::filesystem::path work_dir;
  // Demand the access token even on the loopback (it is always demanded on
  // any other address).
  bool require_token = false;
  std::size_t max_upload_bytes = 32u << 20;
  bool log_requests = true;  // method, path and status to stderr; never a query, cookie or token
  ConnectionLimits connections;
};

class Server {
 public:
  explicit Server(Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the listening socket; returns the port (the free one chosen when
  // the options asked for 0). Throws std::runtime_error in Russian.
  int bind();
  // Serves until stop() is called from another thread or a signal handler.
  void run();
  void stop();

  // "http://127.0.0.1:8080/" (with "?access=TOKEN" when a token is demanded).
  std::string address() const;
  // Empty when none is demanded.
  const std::string& access_token() const;
  const std::filesystem::path& work_dir() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace netdesk::web
