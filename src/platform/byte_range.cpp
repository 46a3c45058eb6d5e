/*
 * Cuts a response body down to the part a Range header asks for and sets the status and headers to
 * match. The header is taken apart with views into the caller's string, and one of three answers
 * results: the whole body, one part, or a 416 with no body.
 */
#include "platform/byte_range.h"

#include <charconv>
#include <cstdint>

namespace quenlow::platform {

namespace {

// Accepts digits alone; a sign, a space, trailing text or a value beyond 64 bits gives nullopt.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

RangedBody apply_byte_range(std::string body, const std::optional<std::string>& range) {
  RangedBody out;
  out.headers.emplace_back("Accept-Ranges", "bytes");
  const std::uint64_t total = body.size();
  // Moves both the body and the answer out, so it may run once and its result must be returned at
  // once.
  auto whole = [&] {
    out.body = std::move(body);
    return std::move(out);
  };
  if (!range) return whole();
  std::string_view spec = trim(*range);
  if (spec.substr(0, 6) != "bytes=") return whole();
  spec = trim(spec.substr(6));
  if (spec.find(',') != std::string_view::npos) return whole();
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return whole();
  auto first_text = trim(spec.substr(0, dash));
  auto last_text = trim(spec.substr(dash + 1));

  std::uint64_t first = 0;
  std::uint64_t last = 0;
  if (first_text.empty()) {
    // "-n": the last n bytes.
    auto n = number(last_text);
    if (!n) return whole();
    if (*n == 0 || total == 0) {
      out.status = 416;
      out.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
      return out;
    }
    // With 1000 bytes, "-200" gives 800 to 999, and "-5000" starts at 0.
    first = *n >= total ? 0 : total - *n;
    last = total - 1;
  } else {
    auto a = number(first_text);
    if (!a) return whole();
    std::optional<std::uint64_t> b;
    if (!last_text.empty()) {
      b = number(last_text);
      if (!b || *b < *a) return whole();
    }
    if (*a >= total) {
      out.status = 416;
      out.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
      return out;
    }
    first = *a;
    // An end past the body is pulled back: "900-5000" of 1000 bytes becomes 900-999.
    last = b && *b < total ? *b : total - 1;
  }
  out.status = 206;
  out.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                std::to_string(last) + "/" + std::to_string(total));
  // Both ends are inclusive, hence the + 1: "0-99" is 100 bytes. Here first <= last < total holds.
  out.body = body.substr(first, last - first + 1);
  return out;
}

}  // namespace quenlow::platform
