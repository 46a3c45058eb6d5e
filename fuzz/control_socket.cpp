// The control socket's words: whatever a client writes, the answer is a plain yes or no.
#include "fuzz/fuzz.h"
#include "shell/control_socket.h"

using namespace quenlow;

std::vector<std::string> quenlow::fuzz::seeds() {
  return {"capture",
          "capture\n",
          " \t capture \r\n",
          "capture\xc2\xa0",
          "Capture",
          "capture now",
          "capture\xff",
          std::string("capture\0", 8),
          "capture" + std::string(57, ' ') + "and more after the limit"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = fuzz::text_of(data, size);
  const bool capture = shell::is_capture_message(bytes);
  fuzz::expect(!capture || bytes.find("capture") != std::string_view::npos,
               "a capture without the word");
  return 0;
}
