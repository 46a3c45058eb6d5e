#include "core/json_input.h"

#include <exception>
#include <set>

namespace quenlow::json_input {

namespace {

// Where a text nests deeper than kMaxDepth, found before the reader sees it.
struct Depth {
  bool too_deep = false;
  int line = 1, column = 0;
  std::size_t byte = 0;
};

Depth scan_depth(std::string_view text) {
  Depth d;
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    ++d.byte;
    ++d.column;
    if (c == '\n') {
      ++d.line;
      d.column = 0;
    }
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) {
        d.too_deep = true;
        return d;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return d;
}

// The library's document builder, keeping the first fault instead of throwing it. Faults
// that are no syntax error (a number out of range) reach this same place.
class Reader : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  Reader(Json& out, TopKeys keys) : Base(out, false), unique_top_keys_(keys == TopKeys::unique) {}
  bool start_object(std::size_t len) {
    ++depth_;
    return Base::start_object(len);
  }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool start_array(std::size_t len) {
    ++depth_;
    return Base::start_array(len);
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }
  bool key(string_t& name) {
    if (unique_top_keys_ && depth_ == 1 && !top_keys_.insert(name).second) {
      if (!failed_) fault_ = Fault{"duplicate key \"" + name + "\" in the outermost object", 0};
      failed_ = true;
      return false;
    }
    return Base::key(name);
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception& e) {
    if (!failed_) fault_ = Fault{without_tag(e.what()), position};
    failed_ = true;
    return false;
  }
  bool failed() const { return failed_; }
  Fault fault() const { return fault_; }

 private:
  bool unique_top_keys_;
  int depth_ = 0;
  std::set<std::string> top_keys_;
  bool failed_ = false;
  Fault fault_;
};

}  // namespace

std::string without_tag(std::string message) {
  if (message.rfind("[json.exception.", 0) == 0) {
    auto end = message.find("] ");
    if (end != std::string::npos) message.erase(0, end + 2);
  }
  return message;
}

Result<Json, Fault> read(std::string_view text, TopKeys keys) {
  // The library's lexer takes a NUL byte for the end of the text, so it would accept what
  // stands before one and drop the rest unread.
  if (auto nul = text.find('\0'); nul != std::string_view::npos)
    return Err(Fault{"syntax error while parsing value - invalid character NUL at byte " +
                         std::to_string(nul + 1),
                     nul + 1});
  if (Depth d = scan_depth(text); d.too_deep)
    return Err(Fault{"recursion limit exceeded at line " + std::to_string(d.line) + ", column " +
                         std::to_string(d.column),
                     d.byte});
  Json out;
  Reader reader(out, keys);
  try {
    bool ok = Json::sax_parse(text.begin(), text.end(), &reader);
    if (!ok || reader.failed()) {
      if (reader.failed()) return Err(reader.fault());
      return Err(Fault{"invalid JSON", 0});
    }
  } catch (const std::exception& e) {
    return Err(Fault{without_tag(e.what()), 0});
  }
  return out;
}

}  // namespace quenlow::json_input
