/*
 * Gives the web tests a throwaway server and a client that behaves like a browser. For each test,
 * SetUp makes a new database, fills it through fill_network unless the test wants it empty, starts
 * a LiveServer on it in a thread of its own and points a Browser at the port. The browser's
 * answers pass through remember, which keeps the cookies and the CSRF token that later requests
 * send, so a test reads a page before it posts. The HTML helpers pull values out of the pages with
 * regular expressions. TearDown takes the browser, the server and the folder away in that order.
 */
#include "webkit.hpp"

#include <unistd.h>

#include <random>
#include <regex>

namespace webkit {

using netdesk::Database;
using netdesk::Fields;

namespace {

std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", v);
  return text;
}

}  // namespace

// Returns the node numbers in the order of creation: count of them, then a twin of the first. With
// the same library a seed yields the same layout. count must be at least 2, or the centre has no
// node to pick from.
std::vector<long long> fill_network(Database& db, int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.35, 0.35);
  db.put("general", {{"name", "Тестовый район"}, {"category", "low"}, {"min_pressure_kpa", "2.0"}}, std::nullopt);
  db.put("pipes", {{"type", "1"}, {"name", "57x3"}, {"outer_mm", "57"}, {"wall_mm", "3"}, {"roughness_mm", "0.1"}}, std::nullopt);
  db.put("pipes", {{"type", "2"}, {"name", "108x4"}, {"outer_mm", "108"}, {"wall_mm", "4"}, {"roughness_mm", "0.1"}}, std::nullopt);
  db.put("districts", {{"number", "1"}, {"name", "Центр"}}, std::nullopt);
  db.put("districts", {{"number", "2"}, {"name", "Окраина"}}, std::nullopt);
  std::vector<long long> numbers;
  std::vector<std::pair<double, double>> at;
  long long section = 1;
  auto add_node = [&](double x, double y) {
    long long n = static_cast<long long>(numbers.size()) * 3 + 10;  // gaps between numbers, as in real data
    db.put("nodes", {{"number", std::to_string(n)}, {"x", num(x)}, {"y", num(y)}, {"name", "узел " + std::to_string(n)}}, std::nullopt);
    numbers.push_back(n);
    at.emplace_back(x, y);
    return n;
  };
  auto add_section = [&](long long a, long long b, int district) {
    db.put("sections", {{"number", std::to_string(section)}, {"node1", std::to_string(a)}, {"node2", std::to_string(b)},
                        {"length_m", "50"}, {"pipe_type", district == 1 ? "2" : "1"}, {"district", std::to_string(district)}},
           std::nullopt);
    ++section;
  };
  // A count of 200 puts 133 nodes in the centre on a grid 12 wide, as 11*11 is 121 and 12*12 is
  // 144, and leaves 67 for the outskirts.
  int centre = count * 2 / 3;
  int side = 1;
  while (side * side < centre) ++side;
  for (int i = 0; i < centre; ++i) {
    int gx = i % side, gy = i / side;
    // Jitter moves a node at most 14 from its grid point along each axis, so neighbours 40 apart
    // keep at least 12 between them.
    add_node(1000 + 40 * (gx + jitter(rng)), 1000 + 40 * (gy + jitter(rng)));
    if (gx > 0) add_section(numbers[i - 1], numbers[i], 1);
    // Column 0 is joined to the row above in every row but the first, which keeps the centre in
    // one piece. Odd columns are joined only in every third row, so the meshes differ in size.
    if (gy > 0 && (gx % 2 == 0 || gy % 3 == 0)) add_section(numbers[i - side], numbers[i], 1);
  }
  // Outskirts: long branches from the centre's edge, spaced far apart.
  std::uniform_int_distribution<int> pick(0, centre - 1);
  for (int i = centre; i < count; ++i) {
    // A branch starts from a random centre node and runs for up to five nodes, each joined to the
    // one before.
    int from = (i - centre) % 5 == 0 ? pick(rng) : i - 1;
    double x = at[from].first + 300 + 200 * jitter(rng), y = at[from].second + 150 * (jitter(rng) + 0.4);
    add_node(x, y);
    add_section(numbers[from], numbers[i], 2);
  }
  // Two nodes on one spot, joined; and a pair of parallel sections.
  long long twin = add_node(at[0].first, at[0].second);
  add_section(numbers[0], twin, 1);
  add_section(numbers[0], numbers[1], 1);
  db.put("sources", {{"node", std::to_string(numbers[0])}, {"pressure_kpa", "3.0"}, {"name", "ГРП-1"}}, std::nullopt);
  // Takes indexes 1, 4, 7 and so on, so the source at index 0 never gets a consumer.
  for (std::size_t i = 1, c = 1; i < numbers.size(); i += 3, ++c) {
    db.put("consumers", {{"number", std::to_string(c)}, {"node", std::to_string(numbers[i])}, {"load_m3_h", "1.5"}, {"name", "дом " + std::to_string(c)}},
           std::nullopt);
  }
  return numbers;
}

LiveServer::LiveServer(netdesk::web::Options options) {
  // Port 0 lets the system choose a free one, so servers can run side by side. bind comes before
  // the thread, so the port is known when the constructor returns.
  options.port = 0;
  server_ = std::make_unique<netdesk::web::Server>(std::move(options));
  port_ = server_->bind();
  thread_ = std::thread([this] { server_->run(); });
}

LiveServer::~LiveServer() {
  // stop must come first, as join waits for run to return; a thread destroyed unjoined would end
  // the whole process.
  server_->stop();
  thread_.join();
}

Browser::Browser(int port) : port_(port), client_("127.0.0.1", port) {
  client_.set_connection_timeout(5);
  client_.set_read_timeout(30);
}

httplib::Headers Browser::headers(httplib::Headers extra) const {
  std::string cookie;
  for (const auto& [k, v] : cookies_) cookie += (cookie.empty() ? "" : "; ") + k + "=" + v;
  if (!cookie.empty() && !extra.count("Cookie")) extra.emplace("Cookie", cookie);
  return extra;
}

void Browser::remember(const httplib::Result& result) {
  if (!result) return;
  for (auto [it, end] = result->headers.equal_range("Set-Cookie"); it != end; ++it) {
    std::string item = it->second.substr(0, it->second.find(';'));
    auto eq = item.find('=');
    cookies_[item.substr(0, eq)] = item.substr(eq + 1);
  }
  std::string token = csrf_of(result->body);
  // A page without a token leaves the last one in force.
  if (!token.empty()) token_ = token;
}

httplib::Result Browser::get(const std::string& path, httplib::Headers extra) {
  auto result = client_.Get(path, headers(std::move(extra)));
  remember(result);
  return result;
}

httplib::Result Browser::post(const std::string& path, httplib::Params fields, httplib::Headers extra) {
  // A test that passes its own csrf or Origin keeps it, which lets it try a forged one.
  if (!fields.count("csrf")) fields.emplace("csrf", token_);
  if (!extra.count("Origin")) extra.emplace("Origin", origin());
  auto result = client_.Post(path, headers(std::move(extra)), fields);
  remember(result);
  return result;
}

httplib::Result Browser::post_json(const std::string& path, const std::string& body, httplib::Headers extra) {
  if (!extra.count("X-CSRF-Token")) extra.emplace("X-CSRF-Token", token_);
  if (!extra.count("Origin")) extra.emplace("Origin", origin());
  auto result = client_.Post(path, headers(std::move(extra)), body, "application/json");
  remember(result);
  return result;
}

httplib::Result Browser::upload(const std::string& path, httplib::MultipartFormDataItems items, httplib::Headers extra) {
  bool has_token = false;
  for (const auto& item : items) has_token = has_token || item.name == "csrf";
  if (!has_token) items.push_back({"csrf", token_, "", ""});
  if (!extra.count("Origin")) extra.emplace("Origin", origin());
  auto result = client_.Post(path, headers(std::move(extra)), items);
  remember(result);
  return result;
}

std::string input_value(const std::string& html, const std::string& name) {
  // The name attribute must come before value in the tag, and the name goes into the pattern
  // unescaped, so it must hold no regex signs.
  std::regex re("<input[^>]*name=\"" + name + "\"[^>]*value=\"([^\"]*)\"");
  std::smatch m;
  if (std::regex_search(html, m, re)) return m[1].str();
  // A list submits its selected option, as a browser sends it.
  std::regex list("<select[^>]*name=\"" + name + "\"[^>]*>(.*?)</select>");
  if (!std::regex_search(html, m, list)) return std::string();
  const std::string options = m[1].str();
  std::regex selected("<option value=\"([^\"]*)\" selected>");
  return std::regex_search(options, m, selected) ? m[1].str() : std::string();
}

std::string csrf_of(const std::string& html) { return input_value(html, "csrf"); }

std::string element_text(const std::string& html, const std::string& id) {
  std::regex re("id=\"" + id + "\"[^>]*>([^<]*)<");
  std::smatch m;
  return std::regex_search(html, m, re) ? m[1].str() : std::string();
}

std::vector<long long> row_numbers(const std::string& html) {
  std::vector<long long> numbers;
  std::regex re("<tr data-record=\"(-?[0-9]+)\"");
  for (std::sregex_iterator it(html.begin(), html.end(), re), end; it != end; ++it) numbers.push_back(std::stoll((*it)[1]));
  return numbers;
}

void WebTest::SetUp() {
  static int counter = 0;
  dir = std::filesystem::temp_directory_path() / ("netdesk-web-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  db_file = dir / "net.sqlite";
  {
    // The scope closes this connection before the server opens the file.
    Database db = Database::create(db_file);
    if (network_size() > 0) nodes = fill_network(db, network_size(), 7);
  }
  netdesk::web::Options options;
  options.database = db_file;
  options.log_requests = false;
  adjust(options);
  live = std::make_unique<LiveServer>(options);
  browser = std::make_unique<Browser>(live->port());
}

void WebTest::TearDown() {
  browser.reset();
  live.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace webkit
