#pragma once
// The two outside routes to the quick capture: a local socket to which any program of the
// same user writes "capture", and deep links of the scheme quenlow with the host "capture".
#include <string>
#include <string_view>

#include "host/host.h"
#include "core/json.h"

namespace quenlow::shell {

// One read of a client (at most 64 bytes): read as UTF-8, trimmed, exactly "capture".
bool is_capture_message(std::string_view bytes);

// Binds the socket at `path` (a leftover file is removed first; mode 0600) and serves it on
// a thread of its own, one connection at a time. A failure to bind is logged and the
// application goes on without the socket.
void start_ipc_listener(Host& host, const std::string& path);

// Whether an open-URL event's payload (an array of URL texts) asks for a capture: some URL
// has exactly the host "capture". Anything that is not an array of URLs asks for nothing.
bool deep_link_wants_capture(const Json& payload);
// Subscribes to "deep-link://new-url": one capture per event that asks for one.
void listen_for_deep_links(Host& host);

}  // namespace quenlow::shell
