#pragma once
// The local MCP endpoint, host half: an HTTP server on 127.0.0.1 that authenticates each
// request, checks where it comes from and that it is JSON, hands the body to the interface
// as "mcp://request" and returns the interface's answer (given through `mcp_respond`).
// The protocol itself is the interface's business.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "core/error.h"
#include "core/json.h"
#include "core/result.h"

namespace quenlow::mcp {

inline constexpr std::size_t kMaxBodyBytes = 2'097'152;
inline constexpr std::chrono::seconds kAnswerLimit{90};
// How long a request's head and body may take to arrive, from the connection's first byte
// (or its acceptance); a request not read whole by then is dropped without an answer.
inline constexpr std::chrono::seconds kReadDeadline{5};
// The scheme under which the application's own windows load the interface.
inline constexpr std::string_view kAppPageScheme = "quenlow-app";
inline constexpr const char* kRequestEvent = "mcp://request";

// The error record of mcp_start and mcp_respond.
using McpError = ErrorRecord;

// 16 bytes from the secure random generator as 32 lower-case hexadecimal characters.
std::string make_id();
bool is_local_origin(std::string_view origin);
// A JSON-RPC message with a non-null id, or a batch holding at least one.
bool expects_answer(const Json& body);

// The commands' work, for callers inside the host.
Result<std::uint16_t, McpError> start(Host& host, std::uint16_t port, const std::string& token);
void stop();
std::optional<std::uint16_t> running_port();
Status<McpError> respond(const std::string& request_id, Json response);

// mcp_start, mcp_stop (asynchronous), mcp_running, mcp_respond (main thread).
void register_commands(Host& host);

namespace testing {
// Shortens how long a request waits for the interface; the product always waits kAnswerLimit.
void set_answer_limit(std::chrono::milliseconds limit);
void reset_answer_limit();
// Shortens the read deadline of servers started after the call.
void set_read_deadline(std::chrono::milliseconds limit);
void reset_read_deadline();
}  // namespace testing

}  // namespace quenlow::mcp
