#include "netdesk/web/server.hpp"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "netdesk/core/database.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/web/assets.hpp"
#include "netdesk/web/connections.hpp"
#include "netdesk/web/exchange.hpp"
#include "netdesk/web/html.hpp"
#include "netdesk/web/scratch.hpp"
#include "netdesk/web/sockets.hpp"

namespace netdesk::web {

std::optional<std::string> Exchange::field(const std::string& name) const {
  if (req.has_param(name.c_str())) return req.get_param_value(name.c_str());
  if (req.has_file(name.c_str())) {
    const auto& part = req.get_file_value(name.c_str());
    if (part.filename.empty()) return part.content;
  }
  return std::nullopt;
}

std::optional<long long> Exchange::number(const std::string& name) const {
  auto text = field(name);
  if (!text || text->empty()) return std::nullopt;
  long long value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

namespace {

std::filesystem::path default_work_dir(const std::filesystem::path& database) {
  auto dir = database;
  dir += ".work";
  return dir;
}

std::string cookie_value(const httplib::Request& req, std::string_view name) {
  std::string header = req.get_header_value("Cookie");
  std::string_view rest = header;
  while (!rest.empty()) {
    auto end = rest.find(';');
    std::string_view item = rest.substr(0, end);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    auto eq = item.find('=');
    if (eq != std::string_view::npos && item.substr(0, eq) == name) return std::string(item.substr(eq + 1));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

// The address asked for, less the access token.
std::string without_access(const httplib::Request& req) {
  std::string query;
  for (const auto& [name, value] : req.params) {
    if (name == "access") continue;
    query += (query.empty() ? "?" : "&") + url_part(name) + "=" + url_part(value);
  }
  return req.path + query;
}

void refuse(httplib::Response& res, int status, std::string_view message) {
  res.status = status;
  res.set_content(std::string(message) + "\n", "text/plain; charset=utf-8");
}

// Headers every answer carries: no framing by other pages, scripts and
// styles from this server only, nothing cached that holds a form token.
void add_safety_headers(httplib::Response& res) {
  res.set_header("Content-Security-Policy",
                 "default-src 'self'; img-src 'self' data:; script-src 'self'; style-src 'self'; "
                 "frame-ancestors 'none'; form-action 'self'; base-uri 'none'");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("X-Frame-Options", "DENY");
  // "no-referrer" would make the browser send "Origin: null" with the forms.
  res.set_header("Referrer-Policy", "same-origin");
}

}  // namespace

struct Server::Impl final : Routes {
  App app;
  GuardedServer http;
  std::atomic<bool> run_entered{false}, run_finished{false}, stop_requested{false};

  explicit Impl(Options options)
      : app{options,
            options.work_dir.empty() ? default_work_dir(options.database) : options.work_dir,
            Pool(options.database),
            Sessions(),
            HostPolicy(options.listen, options.port),
            {},
            options.port,
            {}},
        http(options.connections) {}

  std::string session_cookie() const { return "netdesk_session_" + std::to_string(app.port); }
  std::string access_cookie() const { return "netdesk_access_" + std::to_string(app.port); }

  // The access token, where one is demanded: from the cookie set at the
  // first visit, the address printed at start (?access=), or a script's
  // Authorization header. Returns false when the request was answered.
  bool check_access(const httplib::Request& req, httplib::Response& res) {
    if (app.access_token.empty()) return true;
    if (same_secret(cookie_value(req, access_cookie()), app.access_token)) return true;
    std::string bearer = req.get_header_value("Authorization");
    if (bearer.rfind("Bearer ", 0) == 0 && same_secret(bearer.substr(7), app.access_token)) return true;
    if (req.method == "GET" && req.has_param("access") && same_secret(req.get_param_value("access"), app.access_token)) {
      // Into a cookie, and out of the address bar and the history.
      res.set_header("Set-Cookie", access_cookie() + "=" + app.access_token + "; Path=/; HttpOnly; SameSite=Strict");
      res.set_redirect(without_access(req), 303);
      return false;
    }
    refuse(res, 401, "Нужен ключ доступа: откройте адрес, который сервер напечатал при запуске.");
    return false;
  }

  // Host, Origin, access, session and, for a state-changing request, its
  // form token. Returns the session's token, or nullopt when refused.
  std::optional<std::string> guard(const httplib::Request& req, httplib::Response& res, bool changes_state) {
    add_safety_headers(res);
    std::string host = req.get_header_value("Host");
    if (!app.hosts.host_allowed(host)) {
      refuse(res, 403, "Запрос отклонён: он адресован не этому серверу (заголовок Host).");
      return std::nullopt;
    }
    if (req.has_header("Origin") && !app.hosts.origin_allowed(req.get_header_value("Origin"), host)) {
      refuse(res, 403, "Запрос отклонён: он пришёл со страницы другого сайта (заголовок Origin).");
      return std::nullopt;
    }
    if (!check_access(req, res)) return std::nullopt;
    std::string session = cookie_value(req, session_cookie());
    std::optional<std::string> token = session.empty() ? std::nullopt : app.sessions.token(session);
    if (changes_state) {
      std::string sent = req.has_header("X-CSRF-Token") ? req.get_header_value("X-CSRF-Token") : form_token(req);
      if (!token || sent.empty() || !same_secret(sent, *token)) {
        refuse(res, 403, "Запрос отклонён: форма устарела или пришла не с этой страницы. Обновите страницу и повторите.");
        return std::nullopt;
      }
      return token;
    }
    if (!token) {
      auto [id, fresh] = app.sessions.open();
      res.set_header("Set-Cookie", session_cookie() + "=" + id + "; Path=/; HttpOnly; SameSite=Strict");
      token = fresh;
    }
    return token;
  }

  static std::string form_token(const httplib::Request& req) {
    if (req.has_param("csrf")) return req.get_param_value("csrf");
    if (req.has_file("csrf")) return req.get_file_value("csrf").content;
    return {};
  }

  httplib::Server::Handler wrap(Handler handler, bool changes_state) {
    return [this, handler = std::move(handler), changes_state](const httplib::Request& req, httplib::Response& res) {
      auto token = guard(req, res, changes_state);
      if (!token) return;
      Exchange exchange{req, res, app, *token};
      try {
        handler(exchange);
      } catch (const Refusal& refusal) {
        send_message_page(exchange, 409, "Отказано", refusal.what());
      } catch (const DatabaseError& error) {
        send_message_page(exchange, 500, "Ошибка базы данных", error.what());
      } catch (const std::exception& error) {
        send_message_page(exchange, 500, "Внутренняя ошибка", error.what());
      }
    };
  }

  void get(const std::string& pattern, Handler handler) override { http.Get(pattern, wrap(std::move(handler), false)); }
  void post(const std::string& pattern, Handler handler) override { http.Post(pattern, wrap(std::move(handler), true)); }

  void add_asset_routes() {
    get("/assets/(.+)", [](Exchange& ex) {
      const Asset* asset = find_asset(ex.req.path);
      if (!asset) {
        send_message_page(ex, 404, "Нет такой страницы", "Файла " + ex.req.path + " на сервере нет.");
        return;
      }
      ex.res.set_header("Cache-Control", "max-age=3600");
      ex.res.set_content(asset->bytes.data(), asset->bytes.size(), std::string(asset->type).c_str());
    });
  }

  void configure() {
    http.set_payload_max_length(app.options.max_upload_bytes);
    // Never the library's SO_REUSEPORT: a port somebody listens on is refused,
    // not shared (net::listen_options says how on each host).
    http.set_socket_options([](socket_t sock) { net::listen_options(sock); });
    // HTTP/1.1: a request with two Host headers is malformed; answering it by
    // the first would let a proxy and this server disagree on its target.
    http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value_count("Host") <= 1) return httplib::Server::HandlerResponse::Unhandled;
      add_safety_headers(res);
      refuse(res, 400, "Запрос отклонён: в нём несколько заголовков Host.");
      return httplib::Server::HandlerResponse::Handled;
    });
    // Headers and body go out in separate writes: without this, Nagle's
    // algorithm and the peer's delayed ACK hold every answer back 40 ms.
    http.set_tcp_nodelay(true);
    add_asset_routes();
    add_menu_routes(*this);
    add_record_routes(*this);
    add_calc_routes(*this);
    add_results_routes(*this);
    add_service_routes(*this);
    add_map_routes(*this);
    add_outage_routes(*this);
    add_map_edit_routes(*this);
    add_history_routes(*this);
    add_progress_routes(*this);
    add_sizing_routes(*this);
    add_scenario_routes(*this);
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return;
      add_safety_headers(res);
      if (res.status == 413) {
        refuse(res, 413, "Файл слишком велик для загрузки.");
      } else if (res.status == 404) {
        refuse(res, 404, "Нет такой страницы.");
      }
    });
    if (app.options.log_requests) {
      // The path only: a query may hold the access token, headers the cookies.
      http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
      });
    }
  }
};

Server::Server(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  const Options& o = impl_->app.options;
  if (o.require_token || !is_loopback_address(o.listen)) impl_->app.access_token = random_token();
  // The database must open now, not at the first request, and before the
  // work folder is made: a refused file leaves its folder as it was.
  impl_->app.pool.lease();
  std::error_code ec;
  std::filesystem::create_directories(impl_->app.work_dir, ec);
  if (ec)
    throw std::runtime_error("Не удалось создать рабочую папку " + impl_->app.work_dir.string() + ": " +
                             files::error_text(ec.value()) + "; укажите другую (--work)");
  // What a server killed in the middle of an upload or a backup left behind.
  // An hour's grace: another server on this database may be using its own.
  remove_stale_scratch(impl_->app.work_dir, std::chrono::hours(1));
}

Server::~Server() = default;

int Server::bind() {
  App& app = impl_->app;
  // Socket options (no Nagle delay) must be set before the socket is made.
  impl_->configure();
  int port = app.options.port;
  if (port == 0) {
    port = impl_->http.bind_to_any_port(app.options.listen);
    if (port <= 0) throw std::runtime_error("не удалось открыть порт на адресе " + app.options.listen);
  } else if (!impl_->http.bind_to_port(app.options.listen, port)) {
    throw std::runtime_error("порт " + std::to_string(port) + " на адресе " + app.options.listen +
                             " занят или недоступен; укажите другой: --port N (0 — любой свободный)");
  }
  impl_->http.deepen_backlog();
  app.port = port;
  app.hosts = HostPolicy(app.options.listen, port);
  return port;
}

void Server::run() {
  impl_->run_entered = true;
  if (!impl_->stop_requested) impl_->http.listen_after_bind();
  impl_->run_finished = true;
}

// The library's stop() does nothing before its accept loop is running, so a
// stop that comes just after run() began waits for the loop to be there.
void Server::stop() {
  impl_->stop_requested = true;
  while (impl_->run_entered && !impl_->run_finished && !impl_->http.is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  impl_->http.stop();
}

std::string Server::address() const {
  const App& app = impl_->app;
  std::string host = app.options.listen;
  if (host == "0.0.0.0") host = "127.0.0.1";
  if (host == "::") host = "::1";
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  std::string url = "http://" + host + ":" + std::to_string(app.port) + "/";
  if (!app.access_token.empty()) url += "?access=" + app.access_token;
  return url;
}

const std::string& Server::access_token() const { return impl_->app.access_token; }
const std::filesystem::path& Server::work_dir() const { return impl_->app.work_dir; }

}  // namespace netdesk::web
