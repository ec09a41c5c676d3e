// Every defence of the server refuses what it must, and lets the page's own
// requests through: the refusals leave the database as it was.
#include <string>

#include "webkit.hpp"

namespace {

using webkit::Browser;
using webkit::LiveServer;
using webkit::WebTest;

class Security : public WebTest {
 protected:
  // Opens the database anew on each call, so it returns what has been stored by then and not a
  // value remembered from before the request.
  std::string stored_x(long long node) { return open().get("nodes", node)->fields.at("x"); }

  // A write of node `n`'s x as the record screen posts it.
  httplib::Params edit(long long n, const std::string& x) {
    // Version and fields are taken from the record as it stands now, so a refusal cannot be blamed
    // on an outdated version. The fields other than x are sent back unchanged. The token is left
    // to the caller, which is what lets the tests vary it.
    auto record = open().get("nodes", n);
    httplib::Params p{{"write", "1"}, {"version", std::to_string(record->version)}, {"original", std::to_string(n)}};
    for (const auto& [k, v] : record->fields) p.emplace(k, k == "x" ? x : v);
    return p;
  }
};

// One way of sending the same write. A row departs from the page's own request by its token,
// origin or host, so the status can be traced to that difference.
struct Forgery {
  const char* what;
  bool send_token;
  // A lone "-" sends an empty token, since the empty string here already means the page's own.
  const char* token;   // used when send_token and non-empty; else the page's
  const char* origin;  // empty: the page's own
  const char* host;    // empty: the server's own
  int status;
};

TEST_F(Security, StateChangingRequestsNeedTheirPagesTokenOriginAndHost) {
  const Forgery cases[] = {
      {"the page's own form", true, "", "", "", 303},
      {"no token", false, "", "", "", 403},
      {"a wrong token", true, "0123456789abcdef0123456789abcdef", "", "", 403},
      {"an empty token", true, "-", "", "", 403},
      {"a foreign page's origin", true, "", "http://evil.example", "", 403},
      {"an opaque origin", true, "", "null", "", 403},
      {"the same host on another port", true, "", "http://127.0.0.1:1", "", 403},
      {"a rebound name in Host", true, "", "http://evil.example:PORT", "evil.example:PORT", 403},
      {"Host without a port", true, "", "", "127.0.0.1", 403},
  };
  // Kept up to date through the loop: the first case does change x, and the refused ones are
  // measured against that new value.
  long long n = nodes[5];
  std::string before = stored_x(n);
  for (const Forgery& c : cases) {
    SCOPED_TRACE(c.what);
    // Loading the record's page supplies the token used below.
    ASSERT_EQ(browser->get("/table/nodes?record=" + std::to_string(n))->status, 200);
    // The new x differs from the stored one in each round: a stored 1 is sent as 2, anything else
    // as 1. A forged write that got through would therefore be visible.
    auto fields = edit(n, before == "1" ? "2" : "1");
    if (c.send_token) fields.emplace("csrf", std::string(c.token).empty() ? browser->token() : (std::string(c.token) == "-" ? "" : c.token));
    else fields.emplace("csrf", "");
    httplib::Headers headers;
    auto port = std::to_string(live->port());
    // The server's port is known once it runs, so the table writes PORT and the four letters are
    // replaced here. A text without them is passed on as it is.
    auto fill = [&](std::string text) {
      auto at = text.find("PORT");
      return at == std::string::npos ? text : text.replace(at, 4, port);
    };
    // An empty entry adds no header, which leaves the request with the browser's own.
    if (*c.origin) headers.emplace("Origin", fill(c.origin));
    if (*c.host) headers.emplace("Host", fill(c.host));
    auto result = browser->post("/table/nodes", fields, headers);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    if (c.status != 303) {
      EXPECT_EQ(stored_x(n), before) << "a refused request changed the database";
    }
    before = stored_x(n);
  }
}

TEST_F(Security, OneSessionsTokenDoesNotOpenAnother) {
  Browser other(live->port());
  ASSERT_EQ(other.get("/table/nodes")->status, 200);
  ASSERT_EQ(browser->get("/table/nodes")->status, 200);
  // Without two different tokens the refusal below would prove nothing.
  ASSERT_NE(other.token(), browser->token());
  long long n = nodes[2];
  std::string before = stored_x(n);
  auto fields = edit(n, "4242");
  // The token is a genuine one of this server, issued to another session. Being refused shows that
  // it is checked against the session that sends it.
  fields.emplace("csrf", other.token());
  EXPECT_EQ(browser->post("/table/nodes", fields)->status, 403);
  EXPECT_EQ(stored_x(n), before);
}

TEST_F(Security, ForeignHostsAndOriginsAreRefusedOnReadsToo) {
  const struct {
    const char* path;
    const char* header;
    const char* value;
  } cases[] = {
      {"/", "Host", "evil.example:PORT"},
      {"/api/network", "Host", "attacker.test:PORT"},
      {"/api/network", "Origin", "http://evil.example"},
      {"/service/backup", "Origin", "http://evil.example"},
      {"/service/backup", "Host", "evil.example:PORT"},
  };
  // Reading is refused as well as writing, because the network and the backup hand out the data
  // itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.header + ": " + c.value);
    std::string value = c.value;
    if (auto at = value.find("PORT"); at != std::string::npos) value.replace(at, 4, std::to_string(live->port()));
    auto result = browser->get(c.path, {{c.header, value}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 403);
    // An SQLite database file begins with this word, so its absence shows that no part of the
    // backup came along with the refusal.
    EXPECT_EQ(result->body.find("SQLite"), std::string::npos);
  }
  // The counterpart to the refusals: both names of the loopback pass when the right port follows
  // them.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    auto result = browser->get("/", {{"Host", std::string(host) + ":" + std::to_string(live->port())}});
    EXPECT_EQ(result->status, 200) << host;
  }
}

TEST_F(Security, ARequestWithTwoHostHeadersIsMalformed) {
  // The doubled header is built from the right value, so what is refused is the repetition and not
  // the name.
  const std::string own = "127.0.0.1:" + std::to_string(live->port());
  const struct {
    const char* what;
    const char* path;
    std::string first, second;
  } cases[] = {
      {"the server twice", "/", own, own},
      {"the server, then a foreign name", "/api/network", own, "evil.example:" + std::to_string(live->port())},
      {"a foreign name, then the server", "/table/nodes", "evil.example", own},
      {"an address the server has no page for", "/nowhere", own, own},
  };
  // The answer is 400 in all four cases, even where both values agree and even for an address
  // without a page, where 404 could be expected. The check therefore has to come before the choice
  // of page.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The headers are held in a multimap, so both Host entries are kept and sent.
    auto result = browser->get(c.path, {{"Host", c.first}, {"Host", c.second}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    EXPECT_EQ(result->get_header_value("X-Frame-Options"), "DENY");
  }
  long long n = nodes[4];
  std::string before = stored_x(n);
  ASSERT_EQ(browser->get("/table/nodes?record=" + std::to_string(n))->status, 200);
  // Version and token are valid and x would change, which leaves the doubled header as the sole
  // reason for the refusal.
  auto fields = edit(n, before == "1" ? "2" : "1");
  fields.emplace("csrf", browser->token());
  EXPECT_EQ(browser->post("/table/nodes", fields, {{"Host", own}, {"Host", own}})->status, 400);
  EXPECT_EQ(stored_x(n), before) << "a malformed request changed the database";
}

TEST_F(Security, EveryAnswerForbidsFramingAndForeignScripts) {
  // The list mixes pages, a JSON answer and an unknown address, because the headers have to be on
  // errors and data too.
  for (const char* path : {"/", "/table/nodes", "/map", "/api/network", "/nowhere"}) {
    auto result = browser->get(path);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->get_header_value("X-Frame-Options"), "DENY") << path;
    EXPECT_NE(result->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos) << path;
  }
}

TEST_F(Security, FileNamesFromRequestsStayInTheWorkFolder) {
  // The file that must not be reached. Its content and its name share one word, so a single search
  // of the body below covers both.
  auto outside = dir / "secret.txt";
  { std::ofstream(outside) << "secret"; }
  std::filesystem::create_directories(live->server().work_dir() / "sub");
  { std::ofstream(live->server().work_dir() / "sub" / "ok.txt") << "inside"; }
  // The link's name contains no dots or slashes that could give it away, so it is caught when the
  // path is resolved and not by looking at the text.
  std::filesystem::create_symlink(outside, live->server().work_dir() / "link.txt");
  // Three outcomes are kept apart: a file inside the folder is served, a name leading out of it is
  // forbidden, and a name that stays inside but has no file is not found. The escapes are tried
  // plain, percent-encoded, with backslashes and as an absolute path.
  const struct {
    const char* path;
    int status;
  } cases[] = {
      {"/service/file/sub/ok.txt", 200},
      {"/service/file/../secret.txt", 403},
      {"/service/file/sub/../../secret.txt", 403},
      {"/service/file/%2e%2e/secret.txt", 403},
      {"/service/file/%2e%2e%2fsecret.txt", 403},
      {"/service/file/link.txt", 403},
      {"/service/file//etc/passwd", 403},
      {"/service/file/sub%5c..%5c..%5csecret.txt", 403},
      {"/service/file/missing.txt", 404},
  };
  for (const auto& c : cases) {
    auto result = browser->get(c.path);
    ASSERT_TRUE(result) << c.path;
    EXPECT_EQ(result->status, c.status) << c.path;
    // Holds for refusals too: an error page that repeated the requested name would fail here.
    EXPECT_EQ(result->body.find("secret"), std::string::npos) << c.path;
  }
}

TEST_F(Security, AnOversizedUploadIsRefusedAndChangesNothing) {
  ASSERT_EQ(browser->get("/service")->status, 200);
  // One row is asked for because the total alone is wanted.
  auto before = open().list("nodes", 1, 1).total;
  // 33 shifted left by 20 is 33 MiB, or 34,603,008 bytes. The text is no valid CSV either, but the
  // expected 413 shows that the size decides first.
  std::string big(33u << 20, 'x');
  auto result = browser->upload("/service/import", {{"files", big, "nodes.csv", "text/csv"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 413);
  EXPECT_EQ(open().list("nodes", 1, 1).total, before);
}

class WithToken : public WebTest {
 protected:
  // Demands the token although the tests connect over the loopback, where it would otherwise not
  // be required.
  void adjust(netdesk::web::Options& options) const override { options.require_token = true; }
};

TEST_F(WithToken, NothingAnswersWithoutTheAccessToken) {
  const std::string token = live->server().access_token();
  // The wrong tokens tried below in the address have the same 32 characters, so they cannot be
  // refused for their length alone.
  ASSERT_EQ(token.size(), 32u);
  EXPECT_NE(live->server().address().find("?access=" + token), std::string::npos);
  const struct {
    const char* what;
    std::string path;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"no token", "/", {}, 401},
      {"no token, JSON", "/api/network", {}, 401},
      {"no token, backup", "/service/backup", {}, 401},
      {"a wrong token", "/?access=0123456789abcdef0123456789abcdef", {}, 401},
      {"a wrong bearer", "/api/network", {{"Authorization", "Bearer nope"}}, 401},
      {"a wrong cookie", "/", {{"Cookie", "netdesk_access_" + std::to_string(live->port()) + "=nope"}}, 401},
      {"the printed address", "/?access=" + token, {}, 303},
      {"a script's bearer", "/api/network", {{"Authorization", "Bearer " + token}}, 200},
  };
  for (const auto& c : cases) {
    // A new browser for each case, so that the cookie set by the printed address cannot let a
    // later case in.
    Browser fresh(live->port());
    auto result = fresh.get(c.path, c.headers);
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->status, c.status) << c.what;
    if (c.status == 401) {
      // A stranger gets no form at all, so there is nothing to fill in or send on.
      EXPECT_EQ(result->body.find("<form"), std::string::npos) << c.what;
    }
  }
  // After the printed address, the cookie carries the token; the address
  // bar loses it.
  Browser user(live->port());
  // The redirect must keep the record and drop the access parameter. The two requests after it
  // carry no token in their address and succeed by the cookie.
  auto first = user.get("/table/nodes?record=" + std::to_string(nodes[3]) + "&access=" + token);
  EXPECT_EQ(first->get_header_value("Location"), "/table/nodes?record=" + std::to_string(nodes[3]));
  EXPECT_EQ(user.get("/")->status, 200);
  EXPECT_EQ(user.get("/api/network")->status, 200);
}

TEST(Listen, AnyAddressButTheLoopbackDemandsAToken) {
  // The process number keeps test runs going on at the same time out of each other's folder, and
  // the removal clears what an earlier run with the same number may have left.
  auto dir = std::filesystem::temp_directory_path() / ("netdesk-web-listen-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  { netdesk::Database::create(dir / "n.sqlite"); }
  const struct {
    const char* listen;
    bool token;
  } cases[] = {{"127.0.0.1", false}, {"::1", false}, {"localhost", false}, {"0.0.0.0", true}, {"192.0.2.7", true}};
  for (const auto& c : cases) {
    netdesk::web::Options options;
    options.database = dir / "n.sqlite";
    options.listen = c.listen;
    // The server is constructed but not asked to serve, so the listed addresses need not belong to
    // this machine. The token is settled from the options alone.
    netdesk::web::Server server(options);
    // An empty token means that none is demanded, hence the negation.
    EXPECT_EQ(server.access_token().empty(), !c.token) << c.listen;
  }
  std::filesystem::remove_all(dir);
}

TEST(RequestLog, NamesNoTokenNoQueryNoCookie) {
  auto dir = std::filesystem::temp_directory_path() / ("netdesk-web-log-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  { netdesk::Database::create(dir / "n.sqlite"); }
  netdesk::web::Options options;
  options.database = dir / "n.sqlite";
  options.require_token = true;
  options.log_requests = true;
  // Capturing starts before the server exists, so its first lines are caught as well.
  testing::internal::CaptureStderr();
  std::string token, session;
  {
    // The block ends the server before the captured text is read, so no line can still be on its
    // way when the log is examined.
    LiveServer live(options);
    token = live.server().access_token();
    Browser user(live.port());
    // Puts the token into a request's address, where a log of full addresses would reveal it. The
    // next request does the same with an ordinary parameter.
    user.get("/?access=" + token);
    user.get("/table/nodes?page=2");
    session = user.token();
  }
  std::string log = testing::internal::GetCapturedStderr();
  // The one positive check: it proves that requests were logged, without which the absences below
  // would hold for an empty log.
  EXPECT_NE(log.find("GET /table/nodes 200"), std::string::npos) << log;
  EXPECT_EQ(log.find(token), std::string::npos) << log;
  EXPECT_EQ(log.find("page="), std::string::npos) << log;
  // An empty text is found at position 0 of any string, so without this condition a missing
  // session token would be reported as a leak.
  if (!session.empty()) {
    EXPECT_EQ(log.find(session), std::string::npos) << log;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
