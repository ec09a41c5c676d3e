#include "netdesk/web/connections.hpp"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "netdesk/web/sockets.hpp"

namespace netdesk::web {
namespace {

using Clock = net::Clock;

// 0: nothing by the deadline; 1: the socket is ready; -1: the wake fired
// or the socket failed.
int wait_on(net::Socket sock, bool write, const net::Wake* wake, Clock::time_point deadline) {
  switch (net::wait_for(sock, write, wake, deadline)) {
    case net::Ready::timeout: return 0;
    case net::Ready::ready: return 1;
    case net::Ready::woken_or_failed: break;
  }
  return -1;
}

std::string peer_of(net::Socket sock) {
  std::string ip;
  int port = 0;
  net::peer_address(sock, ip, port);
  return ip;
}

// A short answer on a connection that is then closed. What the client sent
// and nobody read is read away first: a close with unread bytes resets the
// connection, and the client may then lose the answer. On the accept thread
// (`wait` false) nothing is waited for.
void answer_and_close(net::Socket sock, int status, std::string_view reason, std::string_view text, bool wait) {
  std::string body = std::string(text) + "\n";
  std::string message = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                        "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n" + (status == 503 ? "Retry-After: 1\r\n" : "") + "\r\n" + body;
  [[maybe_unused]] auto sent = net::send(sock, message.data(), message.size(), true);
  net::shutdown_write(sock);
  auto deadline = Clock::now() + (wait ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(0));
  char sink[4096];
  for (;;) {
    long n = net::receive(sock, sink, sizeof sink, true);
    if (n == 0 || (n < 0 && !net::would_block())) break;
    if (n < 0 && (Clock::now() >= deadline || wait_on(sock, false, nullptr, deadline) <= 0)) break;
  }
  net::close(sock);
}

}  // namespace

// The library's task queue, replaced: a connection is started by
// process_and_close_socket() on the accept thread itself (which only admits
// it and starts its thread), and the queue's shutdown waits for them all.
class GuardedServer::Queue final : public httplib::TaskQueue {
 public:
  explicit Queue(GuardedServer& server) : server_(server) {}
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override { server_.close_all(); }

 private:
  GuardedServer& server_;
};

// One connection as the library's request parser reads it. Before each
// request the whole head is read into the buffer under its deadline (the
// parser then never waits on the socket for it); a body is read, and an
// answer written, with a time limit on each read and write.
class GuardedServer::Connection final : public httplib::Stream {
 public:
  Connection(net::Socket sock, const ConnectionLimits& limits, const net::Wake* wake)
      : sock_(sock), limits_(limits), wake_(wake) {}

  enum class Head { ready, idle, late, too_large, gone };

  Head await_head() {
    compact();
    auto deadline = Clock::now() + limits_.idle_timeout;
    bool started = false;
    for (;;) {
      if (head_complete()) return Head::ready;
      if (buffer_.size() - start_ > limits_.head_max_bytes) return Head::too_large;
      if (!started && buffer_.size() > start_) {
        started = true;
        deadline = Clock::now() + limits_.head_timeout;
      }
      int ready = wait_on(sock_, false, wake_, deadline);
      if (ready < 0) return Head::gone;
      if (ready == 0) return started ? Head::late : Head::idle;
      if (!fill()) return Head::gone;
    }
  }

  bool is_readable() const override {
    return start_ < buffer_.size() || wait_on(sock_, false, nullptr, io_deadline()) > 0;
  }
  bool is_writable() const override { return wait_on(sock_, true, nullptr, io_deadline()) > 0; }

  ssize_t read(char* ptr, size_t size) override {
    if (start_ == buffer_.size()) {
      if (wait_on(sock_, false, nullptr, io_deadline()) <= 0 || !fill()) return -1;
    }
    std::size_t n = std::min(size, buffer_.size() - start_);
    std::memcpy(ptr, buffer_.data() + start_, n);
    start_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return net::send(sock_, ptr, size, false);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { net::peer_address(sock_, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { net::local_address(sock_, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  // The head ends with its empty line; a request line that is itself empty
  // is the parser's to refuse. Each byte is searched once or twice however
  // the head is cut into packets: one sent a byte at a time costs no more.
  bool head_complete() {
    std::string_view pending(buffer_.data() + start_, buffer_.size() - start_);
    if (pending.substr(0, 2) == "\r\n") return true;
    std::size_t from = scanned_ > 2 ? scanned_ - 2 : 0;
    scanned_ = pending.size();
    return pending.find("\n\r\n", from) != std::string_view::npos;
  }

  bool fill() {
    char chunk[4096];
    long n = net::receive(sock_, chunk, sizeof chunk, false);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  void compact() {
    buffer_.erase(0, start_);
    start_ = 0;
    scanned_ = 0;
  }

  Clock::time_point io_deadline() const { return Clock::now() + limits_.io_timeout; }

  net::Socket sock_;
  const ConnectionLimits& limits_;
  const net::Wake* wake_;
  std::string buffer_;  // bytes received and not yet read by the parser
  std::size_t start_ = 0;
  std::size_t scanned_ = 0;  // of the pending bytes, how many were searched for the head's end
};

GuardedServer::GuardedServer(ConnectionLimits limits) : limits_(limits), wake_(std::make_unique<net::Wake>()) {
  new_task_queue = [this] { return new Queue(*this); };
}

GuardedServer::~GuardedServer() = default;

void GuardedServer::deepen_backlog() {
  // The library listens with a backlog of 5: a browser opening its six
  // connections at once while others connect would see some refused.
  if (svr_sock_ != INVALID_SOCKET) net::deepen_backlog(svr_sock_);
}

bool GuardedServer::admit(const std::string& peer) {
  std::lock_guard lock(mutex_);
  std::size_t& mine = per_peer_[peer];
  if (stopping_ || open_ >= limits_.total || mine >= limits_.per_peer) {
    if (mine == 0) per_peer_.erase(peer);
    return false;
  }
  ++mine;
  ++open_;
  return true;
}

void GuardedServer::release(const std::string& peer) {
  std::lock_guard lock(mutex_);
  if (--per_peer_[peer] == 0) per_peer_.erase(peer);
  --open_;
  // Under the lock: close_all() cannot return, and the server go, before
  // this thread has let go of it.
  done_.notify_all();
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  std::string peer = peer_of(sock);
  if (!admit(peer)) {
    answer_and_close(sock, 503, "Service Unavailable",
                     "Слишком много соединений с адреса " + peer + ": закройте лишние вкладки или программы и повторите.",
                     false);
    return false;
  }
  try {
    std::thread([this, sock, peer] { serve(sock, peer); }).detach();
  } catch (const std::system_error&) {
    release(peer);
    answer_and_close(sock, 503, "Service Unavailable", "Сервер перегружен: повторите запрос позже.", false);
    return false;
  }
  return true;
}

void GuardedServer::serve(socket_t sock, const std::string& peer) {
  Connection connection(sock, limits_, wake_.get());
  for (std::size_t left = limits_.keep_alive_requests; left > 0; --left) {
    Connection::Head head = connection.await_head();
    if (head == Connection::Head::late) {
      answer_and_close(sock, 408, "Request Timeout", "Запрос не пришёл целиком вовремя; соединение закрыто, повторите запрос.", true);
      release(peer);
      return;
    }
    if (head == Connection::Head::too_large) {
      answer_and_close(sock, 431, "Request Header Fields Too Large", "Заголовки запроса слишком велики.", true);
      release(peer);
      return;
    }
    if (head != Connection::Head::ready) break;
    bool closed = false;
    bool last = left == 1;
    {
      std::lock_guard lock(mutex_);
      last = last || stopping_;
    }
    if (!process_request(connection, last, closed, nullptr) || closed) break;
  }
  net::shutdown_both(sock);
  net::close(sock);
  release(peer);
}

void GuardedServer::close_all() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_->raise();
  done_.wait(lock, [this] { return open_ == 0; });
  // The server may listen again after a stop: the wake is quiet again.
  wake_->clear();
  stopping_ = false;
}

}  // namespace netdesk::web
