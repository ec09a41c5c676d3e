// The server's defences: who may talk to it (the access token when it
// listens beyond the loopback), whether a request is really addressed to it
// (Host and Origin, against DNS rebinding and foreign pages), the per-session
// token every state-changing request carries, and the confinement of file
// names from requests to the work folder.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace netdesk::web {

// 32 hexadecimal digits from the kernel's random source.
std::string random_token();
// Compares without stopping at the first difference.
bool same_secret(std::string_view a, std::string_view b);

bool is_loopback_address(std::string_view address);

// The Host values the server answers to: its own address and port, the
// loopback names, and when it listens on every interface any address
// literal (a DNS name other than localhost is what a rebinding attack uses).
class HostPolicy {
 public:
  HostPolicy(std::string listen, int port);
  bool host_allowed(std::string_view host) const;
  // An Origin header, where the browser sent one, must name this server as
  // the request's Host does.
  bool origin_allowed(std::string_view origin, std::string_view host) const;

 private:
  std::string listen_;
  int port_;
};

// Sessions and their form tokens, kept in memory: a session is a browser's
// cookie, its token goes into every form the server writes for it.
class Sessions {
 public:
  explicit Sessions(std::size_t capacity = 10000) : capacity_(capacity) {}
  // The token of an existing session, or nullopt.
  std::optional<std::string> token(std::string_view session) const;
  // A new session: its id and token.
  std::pair<std::string, std::string> open();

 private:
  mutable std::mutex mutex_;
  std::size_t capacity_;
  std::unordered_map<std::string, std::string> tokens_;
  std::deque<std::string> order_;  // the oldest session goes first when full
};

// A relative name inside `root`, or nullopt when it is absolute, climbs out
// (".." or a symbolic link leading out), or holds a character no work-folder
// name needs.
std::optional<std::filesystem::path> confine(const std::filesystem::path& root, std::string_view name);

}  // namespace netdesk::web
