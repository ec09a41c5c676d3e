// What netdesk's command line needs of its host, each host's part in a file
// named for it (host_posix.cpp, host_win32.cpp): the console streams, the
// end of a server on Ctrl+C, and the user's browser.
#pragma once

#include <functional>
#include <string>

namespace netdesk::cli {

// Sets up standard output and error for UTF-8 text: on a Windows console it
// goes out as UTF-16, so it reads right whatever the console's code page;
// redirected, and on other hosts, as the UTF-8 bytes with LF line ends.
void prepare_console();

// Calls `serve` (which returns once `stop` has been called) with Ctrl+C and
// a request to end the process (SIGTERM; closing the console window) turned
// into one call of `stop` from another thread.
void serve_until_interrupted(const std::function<void()>& serve, const std::function<void()>& stop);

// Whether `netdesk serve` opens the user's browser unless --no-browser is
// given: on Windows, where the server is started to use its screens; not on
// Linux, where a server often runs with nobody at its screen.
extern const bool kOpenBrowserByDefault;
// Opens `address` in the user's browser; false when that failed (the address
// is printed either way).
bool open_browser(const std::string& address);

}  // namespace netdesk::cli
