// A real server on a free loopback port over a scratch database, and a
// client that behaves as a browser does: it keeps the session cookie, sends
// the page's form token back, and names its origin.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "netdesk/core/database.hpp"
#include "netdesk/web/server.hpp"

namespace webkit {

// An irregular district network: a dense old centre on a jittered grid,
// sparse outskirts on long branches, two nodes on one spot, parallel
// sections, several districts, one source, consumers on a third of the
// nodes. Returns the node numbers in the order they were made.
std::vector<long long> fill_network(netdesk::Database& db, int nodes, unsigned seed);

class LiveServer {
 public:
  explicit LiveServer(netdesk::web::Options options);
  ~LiveServer();
  int port() const { return port_; }
  netdesk::web::Server& server() { return *server_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::unique_ptr<netdesk::web::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// A browser's side of the conversation.
class Browser {
 public:
  explicit Browser(int port);
  httplib::Result get(const std::string& path, httplib::Headers extra = {});
  // A form posted with the token of the last page read (unless it is given).
  httplib::Result post(const std::string& path, httplib::Params fields, httplib::Headers extra = {});
  // JSON posted as the map's script posts it: the token in X-CSRF-Token.
  httplib::Result post_json(const std::string& path, const std::string& body, httplib::Headers extra = {});
  httplib::Result upload(const std::string& path, httplib::MultipartFormDataItems items, httplib::Headers extra = {});
  const std::string& token() const { return token_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  httplib::Client& raw() { return client_; }

 private:
  httplib::Headers headers(httplib::Headers extra) const;
  void remember(const httplib::Result& result);

  int port_;
  httplib::Client client_;
  std::map<std::string, std::string> cookies_;
  std::string token_;
};

// The value of a hidden input or the text of an element, from a page.
std::string csrf_of(const std::string& html);
std::string input_value(const std::string& html, const std::string& name);
std::string element_text(const std::string& html, const std::string& id);
// The record numbers of the table's rows on a record screen.
std::vector<long long> row_numbers(const std::string& html);

// A scratch database with a small network, served on a free port.
class WebTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  netdesk::Database open() const { return netdesk::Database::open(db_file); }
  virtual int network_size() const { return 120; }
  virtual void adjust(netdesk::web::Options&) const {}

  std::filesystem::path dir;
  std::filesystem::path db_file;
  std::vector<long long> nodes;
  std::unique_ptr<LiveServer> live;
  std::unique_ptr<Browser> browser;
};

}  // namespace webkit
