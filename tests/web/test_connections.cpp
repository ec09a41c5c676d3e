// Clients that hold connections open (slowly, silently or idle after an
// answer) hold up nobody else; a request's head has a deadline; one address
// holds only so many connections; a port another server listens on is not
// shared with it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "webkit.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using webkit::LiveServer;
using webkit::WebTest;

// A TCP connection to the server from one of the loopback's addresses.
class Socket {
 public:
  Socket(int port, const char* from = "127.0.0.1") : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << from;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    EXPECT_TRUE(connected_);
  }
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool send(std::string_view text) { return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size()); }

  // What the server sends until it closes the connection, or until `limit`.
  // closed() tells which.
  std::string receive(std::chrono::milliseconds limit, bool until_close = true) {
    std::string got;
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 1))) <= 0) continue;
      char chunk[4096];
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      got.append(chunk, static_cast<std::size_t>(n));
      if (!until_close && got.find("\r\n\r\n") != std::string::npos) break;
    }
    return got;
  }
  bool closed() const { return closed_; }

 private:
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
};

std::string request(int port) { return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n"; }

// One GET of the menu on a fresh connection: its status and time.
std::pair<int, double> timed_get(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(3);
  client.set_read_timeout(3);
  auto started = Clock::now();
  auto result = client.Get("/");
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  return {result ? result->status : -1, ms};
}

// What a bad client does with its connection until told to stop.
struct Behaviour {
  const char* what;
  std::function<void(Socket&, int port, const std::atomic<bool>& stop)> act;
};

void header_line_a_second(Socket& s, int port, const std::atomic<bool>& stop) {
  s.send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n");
  for (int line = 0; !stop; ++line) {
    for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(100ms);
    s.send("X-Slow-" + std::to_string(line) + ": 1\r\n");
  }
}

void silent(Socket&, int, const std::atomic<bool>& stop) {
  while (!stop) std::this_thread::sleep_for(20ms);
}

void idle_after_an_answer(Socket& s, int port, const std::atomic<bool>& stop) {
  s.send(request(port));
  s.receive(3s, false);
  while (!stop) std::this_thread::sleep_for(20ms);
}

TEST_F(WebTest, SlowSilentAndIdleClientsHoldUpNobodyElse) {
  // More clients than the HTTP library has worker threads; from an address
  // of their own, so that the cap per address is not what lets others in.
  const int clients = static_cast<int>(std::min<std::size_t>(CPPHTTPLIB_THREAD_POOL_COUNT + 2, 30));
  const Behaviour behaviours[] = {
      {"one header line a second", header_line_a_second},
      {"connected and silent", silent},
      {"kept alive and idle after an answer", idle_after_an_answer},
  };
  for (const Behaviour& b : behaviours) {
    SCOPED_TRACE(b.what);
    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<Socket>> sockets;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) sockets.push_back(std::make_unique<Socket>(live->port(), "127.0.0.2"));
    for (auto& s : sockets) threads.emplace_back([&, sock = s.get()] { b.act(*sock, live->port(), stop); });
    std::this_thread::sleep_for(1500ms);  // every bad client is in, and has sent what it sends
    for (int i = 0; i < 10; ++i) {
      auto [status, ms] = timed_get(live->port());
      EXPECT_EQ(status, 200) << "request " << i;
      EXPECT_LT(ms, 100.0) << "request " << i;
    }
    stop = true;
    for (auto& t : threads) t.join();
  }
}

class Deadlines : public WebTest {
 protected:
  void adjust(netdesk::web::Options& options) const override {
    options.connections.head_timeout = 800ms;
    options.connections.idle_timeout = 600ms;
    options.connections.head_max_bytes = 4096;
    options.connections.per_peer = 3;
  }
};

TEST_F(Deadlines, AHeadThatComesTooSlowlyOrTooLargeIsAnsweredAndClosed) {
  const int port = live->port();
  const struct {
    const char* what;
    std::function<void(Socket&)> send;
    const char* answer;  // the status line's start; empty: closed without an answer
    std::chrono::milliseconds within;
  } cases[] = {
      {"a header line every 200 ms for 4 s",
       [port](Socket& s) {
         s.send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n");
         for (int i = 0; i < 20 && s.send("X-Slow: 1\r\n"); ++i) std::this_thread::sleep_for(200ms);
       },
       "HTTP/1.1 408", 2500ms},
      {"a head larger than allowed", [](Socket& s) { s.send("GET / HTTP/1.1\r\nX-Big: " + std::string(8000, 'a') + "\r\n"); },
       "HTTP/1.1 431", 1500ms},
      {"a whole request a byte at a time, in time",
       [port](Socket& s) {
         for (char c : "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n") {
           if (c) s.send(std::string_view(&c, 1));
           std::this_thread::sleep_for(5ms);
         }
       },
       "HTTP/1.1 200", 2000ms},
      {"nothing at all", [](Socket&) {}, "", 2000ms},
      {"a whole request, then nothing",
       [port](Socket& s) { s.send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n"); },
       "HTTP/1.1 200", 2000ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Socket s(port);
    auto started = Clock::now();
    std::thread sender([&] { c.send(s); });
    std::string got = s.receive(5s);
    auto took = Clock::now() - started;
    sender.join();
    EXPECT_TRUE(s.closed()) << "the server keeps the connection";
    EXPECT_LT(took, c.within);
    EXPECT_EQ(got.substr(0, std::string(c.answer).size()), c.answer) << got.substr(0, 200);
  }
  // The deadline is for the head: a request that came in time is answered
  // whole however long its handler takes.
  auto [status, ms] = timed_get(port);
  EXPECT_EQ(status, 200);
}

TEST_F(Deadlines, OneAddressHoldsOnlySoManyConnections) {
  std::vector<std::unique_ptr<Socket>> held;
  for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<Socket>(live->port(), "127.0.0.3"));
  Socket one_more(live->port(), "127.0.0.3");
  std::string got = one_more.receive(2s);
  EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 503") << got;
  EXPECT_NE(got.find("127.0.0.3"), std::string::npos) << "the answer names the address";
  auto [status, ms] = timed_get(live->port());
  EXPECT_EQ(status, 200) << "another address is still answered";
  EXPECT_LT(ms, 100.0);
  // Once they are closed, the address is let in again.
  held.clear();
  std::this_thread::sleep_for(100ms);
  Socket again(live->port(), "127.0.0.3");
  again.send(request(live->port()));
  EXPECT_EQ(again.receive(2s, false).substr(0, 12), "HTTP/1.1 200");
}

TEST_F(WebTest, AStopClosesIdleConnectionsAtOnce) {
  std::vector<std::unique_ptr<Socket>> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(std::make_unique<Socket>(live->port()));
    idle.back()->send(request(live->port()));
    idle.back()->receive(2s, false);
  }
  auto started = Clock::now();
  live.reset();
  EXPECT_LT(Clock::now() - started, 1s) << "a stop waited for idle connections";
}

TEST_F(WebTest, APortAnotherServerListensOnIsNotShared) {
  netdesk::web::Options options;
  options.database = db_file;
  options.log_requests = false;
  options.port = live->port();
  netdesk::web::Server second(options);
  try {
    second.bind();
    ADD_FAILURE() << "a second server bound the port " << live->port();
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("порт " + std::to_string(live->port())), std::string::npos) << error.what();
  }
}

}  // namespace
