#pragma once
// Byte ranges of the page scheme's answers, the same on both backends: the map's tile-archive
// reader asks for parts of one large file ("Range: bytes=start-end").
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenlow::platform {

struct RangedBody {
  int status = 200;  // 200 whole, 206 part, 416 nothing of it
  std::vector<std::pair<std::string, std::string>> headers;  // Accept-Ranges, Content-Range
  std::string body;
};

// The answer to a request for `body` with the request's Range header (nullopt: none). One
// range is served (first-last, first-, or -suffix); a header this does not read, or several
// ranges, get the whole body, as a server may answer.
RangedBody apply_byte_range(std::string body, const std::optional<std::string>& range);

}  // namespace quenlow::platform
