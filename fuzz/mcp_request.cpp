// The MCP endpoint's request: the raw head's headers as the checks read them (authorization,
// origin), and the body as UTF-8, then as JSON-RPC.
#include "core/json_input.h"
#include "core/text.h"
#include "fuzz/fuzz.h"
#include "mcp/loopback_server.h"
#include "mcp/mcp.h"

using namespace quenlow;

// An input is cut at its first blank line into a head and a body. The head goes to RawHead, whose
// header lookups are checked for values that run past their line, and an origin found there goes
// on to is_local_origin. The body is parsed as JSON only if it is valid UTF-8, and a parsed value
// goes to expects_answer.
std::vector<std::string> quenlow::fuzz::seeds() {
  // This ends after one header line, so each seed adds either the blank line or another header
  // first.
  const std::string head =
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer q9Zx-Tk_4bVr\r\n";
  return {
      head + "\r\n" + R"({"jsonrpc":"2.0","id":1,"method":"ping"})",
      head + "Origin: http://localhost:3000\r\n\r\n" +
          R"([{"method":"a"},{"method":"b","id":null}])",
      head + "origin: http://localhost@evil.example\r\nOrigin: null\r\n\r\n{}",
      head + "AUTHORIZATION:   Bearer x\r\n\r\n" + R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
      head + "Origin: http://[::1]:8080\r\n\r\n{\"a\":\"\xff\"}",
      head + "Origin: quenlow-app://localhost\r\n\r\n" + std::string(129, '[') +
          std::string(129, ']')};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = fuzz::text_of(data, size);
  const auto end = input.find("\r\n\r\n");
  // The head keeps the four bytes of the blank line: for "a\r\n\r\nb" end is 1, the head is 5
  // bytes and the body is "b". Without a blank line the whole input is head.
  const auto head = input.substr(0, end == std::string_view::npos ? input.size() : end + 4);
  const auto body = end == std::string_view::npos ? std::string_view() : input.substr(end + 4);

  mcp::RawHead raw(std::string(head), true);
  for (const char* name : {"authorization", "origin", "content-length", ""}) {
    auto value = raw.first(name);
    if (!value) continue;
    fuzz::expect(value->find('\n') == std::string::npos, "a header value runs past its line");
    if (std::string_view(name) == "origin") (void)mcp::is_local_origin(*value);
  }
  if (text::utf8_fault(body)) return 0;
  auto parsed = json_input::read(body);
  if (parsed.ok()) (void)mcp::expects_answer(parsed.value());
  return 0;
}
