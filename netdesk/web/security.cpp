/*
 * Holds the checks a request passes through: whether its Host and Origin name this server, which
 * token belongs to its session, and whether a file name stays under a folder. HostPolicy splits a
 * Host value into name and port, then tests the name as loopback, as the listen address or, for a
 * wildcard listener, as an address literal; origin_allowed ends in the same test. Sessions takes
 * its ids and tokens from random_token and guards its map and queue with one mutex. A refusal
 * comes back as false or nullopt.
 */
#include "netdesk/web/security.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "netdesk/core/system.hpp"

namespace netdesk::web {

std::string random_token() {
  std::array<unsigned char, 16> bytes{};
  system::random_bytes(bytes);
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    // The high half goes first: the byte 0xAF becomes "af", and 16 bytes make 32 digits.
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

bool same_secret(std::string_view a, std::string_view b) {
  // Equal lengths keep b[i] in range. From there every differing bit is gathered in diff, so the
  // loop covers the whole text wherever the first difference lies.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

namespace {

std::string strip_brackets(std::string_view address) {
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
  return std::string(address);
}

bool is_ip_literal(std::string_view address) {
  std::string text = strip_brackets(address);
  unsigned char buffer[16];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

bool is_wildcard(std::string_view address) { return address == "0.0.0.0" || address == "::" || address == "[::]"; }

// "name:port" or "[v6]:port" split; nullopt without a port.
std::optional<std::pair<std::string, std::string>> split_host_port(std::string_view host) {
  auto colon = host.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // In "[::1]:8080" the last colon follows the bracket and starts the port; in "[::1]" it lies
  // inside the address, so the value counts as having no port.
  if (host.front() == '[' && host[colon - 1] != ']') return std::nullopt;
  return std::pair{std::string(host.substr(0, colon)), std::string(host.substr(colon + 1))};
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool is_loopback_address(std::string_view address) {
  std::string text = strip_brackets(address);
  if (text == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

HostPolicy::HostPolicy(std::string listen, int port) : listen_(std::move(listen)), port_(port) {}

bool HostPolicy::host_allowed(std::string_view host) const {
  auto parts = split_host_port(host);
  if (!parts || parts->second != std::to_string(port_)) return false;
  const std::string& name = parts->first;
  if (ascii_iequal(name, "localhost") || is_loopback_address(name)) return true;
  if (ascii_iequal(strip_brackets(name), strip_brackets(listen_))) return true;
  return is_wildcard(listen_) && is_ip_literal(name);
}

bool HostPolicy::origin_allowed(std::string_view origin, std::string_view host) const {
  constexpr std::string_view scheme = "http://";
  if (origin.substr(0, scheme.size()) != scheme) return false;
  return ascii_iequal(origin.substr(scheme.size()), host) && host_allowed(host);
}

std::optional<std::string> Sessions::token(std::string_view session) const {
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(std::string(session));
  if (it == tokens_.end()) return std::nullopt;
  return it->second;
}

std::pair<std::string, std::string> Sessions::open() {
  std::pair<std::string, std::string> session{random_token(), random_token()};
  std::lock_guard lock(mutex_);
  // Map and queue drop the same oldest id, which keeps them in step. With a capacity of 0 the loop
  // ends at the empty queue and one session is still stored.
  while (tokens_.size() >= capacity_ && !order_.empty()) {
    tokens_.erase(order_.front());
    order_.pop_front();
  }
  tokens_.emplace(session.first, session.second);
  order_.push_back(session.first);
  return session;
}

std::optional<std::filesystem::path> confine(const std::filesystem::path& root, std::string_view name) {
  if (name.empty() || name.size() > 255) return std::nullopt;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '\\' || c == ':') return std::nullopt;
  }
  std::filesystem::path relative(name);
  if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) return std::nullopt;
  for (const auto& part : relative) {
    if (part == "..") return std::nullopt;
  }
  std::error_code ec;
  auto base = std::filesystem::weakly_canonical(root, ec);
  if (ec) return std::nullopt;
  // The part of the path that exists has its links resolved and the rest may be absent, so a name
  // not yet created can pass. The base is resolved the same way, or the comparison by parts would
  // fail.
  auto full = std::filesystem::weakly_canonical(base / relative, ec);
  if (ec) return std::nullopt;
  // A symbolic link inside the folder may still lead out of it.
  auto [end, _] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
  // Whole parts are compared, not characters: for the base /srv/work, the path /srv/work2/a
  // differs at "work" and is refused.
  if (end != base.end()) return std::nullopt;
  return full;
}

}  // namespace netdesk::web
