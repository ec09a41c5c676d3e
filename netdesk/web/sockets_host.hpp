// What each host's file (sockets_posix.cpp, sockets_win32.cpp) gives the
// shared part of the socket calls (sockets.cpp).
#pragma once

#include "netdesk/web/sockets.hpp"

namespace netdesk::web::net {

enum class Polled { nothing, ready, woken, failed };
// One wait of at most `ms` milliseconds for `sock` to be readable (or
// writable, `write`) or `wake` (when given) to be raised; an interrupted
// wait is `nothing`, so that the caller looks at its deadline again.
Polled host_poll(Socket sock, bool write, const Wake* wake, int ms);

}  // namespace netdesk::web::net
