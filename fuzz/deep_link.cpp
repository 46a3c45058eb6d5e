// Deep links: the open-URL event's payload (any JSON value; the addresses of the system's
// hand-over) asks for a capture or for nothing.
#include "core/json_input.h"
#include "fuzz/fuzz.h"
#include "shell/control_socket.h"

using namespace quenlow;

std::vector<std::string> quenlow::fuzz::seeds() {
  return {R"(["quenlow://capture"])",
          R"(["quenlow://other", "quenlow://capture?from=launcher"])",
          R"(["quenlow://capture/some/path#part"])",
          R"(["https://capture/"])",
          R"(["quenlow://CAPTURE"])",
          R"(["quenlow:capture"])",
          R"(["quenlow:///capture"])",
          R"(["mailto:someone@example.org"])",
          R"(["capture", "quenlow://capture"])",
          R"(["quenlow://capture", 7])",
          "quenlow://user@capture:80/x\nquenlow://[::1]/"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = fuzz::text_of(data, size);
  // As JSON, and as lines of addresses.
  if (auto payload = json_input::read(input); payload.ok())
    (void)shell::deep_link_wants_capture(payload.value());
  Json urls = Json::array();
  for (auto line : fuzz::split(input, '\n', 8)) urls.push_back(std::string(line));
  (void)shell::deep_link_wants_capture(urls);
  return 0;
}
