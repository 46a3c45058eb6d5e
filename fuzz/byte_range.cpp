// HTTP byte ranges: any Range header gives the whole body, one part of it, or 416.
#include "fuzz/fuzz.h"
#include "platform/byte_range.h"

using namespace quenlow;

std::vector<std::string> quenlow::fuzz::seeds() {
  std::vector<std::string> cases;
  for (const char* r :
       {"bytes=0-3", "bytes=7-", "bytes=-2", "bytes=-20", "bytes=5-100", "bytes=9-9", "bytes=10-12",
        "bytes=-0", "bytes=0-1,4-5", "bytes=5-2", "items=0-3", "bytes=x-3"})
    cases.push_back(std::string(1, '\x0a') + r);  // a body of 10 bytes, as the tests'
  return cases;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The body's length (first byte), then the header.
  if (size == 0) return 0;
  const std::string body(data[0], 'b');
  const std::string range(fuzz::text_of(data + 1, size - 1));
  auto r = platform::apply_byte_range(body, range);
  switch (r.status) {
    case 200:
      fuzz::expect(r.body == body, "a whole answer differs from the body");
      break;
    case 206:
      fuzz::expect(!r.body.empty() && r.body.size() <= body.size(),
                   "a part is empty or longer than the body");
      break;
    case 416:
      fuzz::expect(r.body.empty(), "a refused range has a body");
      break;
    default:
      fuzz::expect(false, "an answer other than 200, 206 or 416");
  }
  return 0;
}
