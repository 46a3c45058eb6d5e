/*
 * Collects JSON bytes in a buffer and hands them over inside a binary Json value whose subtype
 * marks them as finished text. The reply writer looks for that mark: marked bytes are copied
 * between a fixed head and a closing brace, while other values go through dump().
 */
#include "core/json_text.h"

#include <charconv>
#include <cmath>

#include "core/text.h"

namespace quenlow {

namespace {
// Marks the binary value that carries prewritten JSON text ("JSON").
constexpr std::uint64_t kPrewritten = 0x4A534F4E;
}  // namespace

void JsonText::integer(std::int64_t v) {
  // The longest value, -9223372036854775808, takes 20 characters.
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out_.insert(out_.end(), buf, end);
}

void JsonText::real(double v) {
  if (!std::isfinite(v)) return raw("null");
  // The JSON library's own number writer, so reals read exactly as dump() writes them.
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  out_.insert(out_.end(), buf, end);
}

void JsonText::string(std::string_view bytes) { text::append_json_string(out_, bytes); }

bool JsonText::json(std::string_view text) {
  auto shape = text::json_shape(text);
  if (!shape.value) return false;
  // Bytes beyond ASCII pass the check only inside strings, so replacing bad ones cannot disturb
  // the structure.
  if (shape.utf8)
    raw(text);
  else
    raw(text::lossy_utf8(text));
  return true;
}

Json JsonText::take() { return Json::binary(std::move(out_), kPrewritten); }

bool is_prewritten(const Json& value) {
  return value.is_binary() && value.get_binary().has_subtype() &&
         value.get_binary().subtype() == kPrewritten;
}

std::string reply_text(bool ok, const Json& value) {
  const char* head = ok ? "{\"ok\":" : "{\"err\":";
  if (!is_prewritten(value)) {
    Json body = Json::object();
    body[ok ? "ok" : "err"] = value;
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  const auto& bytes = value.get_binary();
  std::string out;
  // The longer head, {"err":, has 7 characters; the closing brace makes 8.
  out.reserve(bytes.size() + 8);
  out += head;
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  out += '}';
  return out;
}

Json materialized(Json value) {
  if (!is_prewritten(value)) return value;
  const auto& bytes = value.get_binary();
  // parse throws on malformed text, so the pieces appended must add up to one whole value.
  return Json::parse(bytes.begin(), bytes.end());
}

}  // namespace quenlow
