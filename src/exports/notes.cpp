/*
 * Turns a batch of notes into one automation script, has the given runner execute it and reads the
 * answer back as a list of results. apple_notes_export drives the steps in order:
 * notes_export_script splices the batch into the embedded template, the runner returns what was
 * printed, and read_notes_output parses the last line of that. Exceptions from encoding and
 * parsing are caught and handed back as error texts. Failures of the run, or reported by the
 * script itself, first pass through friendly_notes_error. No state is kept between calls.
 */
#include "exports/notes.h"

#include <span>
#include <string_view>

#include "core/embedded.h"

namespace quenlow {
std::span<const EmbeddedFile> notes_export_script_files();
}

namespace quenlow::exports {

namespace {

constexpr std::string_view kPlaceholder = "__INPUT_JSON__";

// Matches on the end of the key, so a folder prefix does not matter, and the first match wins. The
// bytes are copied because notes_export_script edits the text in place.
std::string script_template() {
  for (const auto& f : notes_export_script_files())
    if (f.key.ends_with("notes_export.js"))
      return std::string(reinterpret_cast<const char*>(f.data), f.size);
  return {};
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// One element of the script's results, as the interface reads it.
Json read_result(const Json& r) {
  if (!r.is_object()) throw std::invalid_argument("a result is not an object");
  auto memo = r.find("memoId");
  if (memo == r.end() || !memo->is_string()) throw std::invalid_argument("missing field `memoId`");
  auto created = r.find("created");
  if (created == r.end() || !created->is_boolean())
    throw std::invalid_argument("missing field `created`");
  auto note = r.find("noteId");
  if (note != r.end() && !note->is_null() && !note->is_string())
    throw std::invalid_argument("`noteId` is not a text");
  // Built afresh, so fields beyond these three are dropped. A missing noteId becomes null, which
  // keeps the key present in each result.
  Json out = Json::object();
  out["memoId"] = *memo;
  out["noteId"] = note == r.end() ? Json(nullptr) : *note;
  out["created"] = *created;
  return out;
}

}  // namespace

Result<std::string, std::string> notes_export_script(const std::string& folder_name,
                                                     const std::vector<NoteInput>& notes) {
  std::string literal;
  try {
    Json input = Json::object();
    input["folderName"] = folder_name;
    Json list = Json::array();
    for (const auto& n : notes) {
      Json note = Json::object();
      note["memoId"] = n.memo_id;
      note["existingNoteId"] = n.existing_note_id ? Json(*n.existing_note_id) : Json(nullptr);
      note["name"] = n.name;
      note["bodyHtml"] = n.body_html;
      list.push_back(std::move(note));
    }
    input["notes"] = std::move(list);
    // ASCII only: every other character, the line separators U+2028 and U+2029 among them,
    // goes in as a \u escape.
    literal = input.dump(-1, ' ', true);
  } catch (const std::exception& e) {
    return Err(std::string("Failed to encode Apple Notes export input: ") + e.what());
  }
  // Only the template's own placeholders are replaced, never text that came in with the batch.
  std::string script = script_template();
  // Resuming at `at + literal.size()` steps over what was just inserted. Resuming at `at` would
  // find a placeholder inside a note's own text again and never end.
  for (std::size_t at = script.find(kPlaceholder); at != std::string::npos;
       at = script.find(kPlaceholder, at + literal.size()))
    script.replace(at, kPlaceholder.size(), literal);
  return script;
}

std::string friendly_notes_error(const std::string& text) {
  // The tests are substring matches, so a code may stand anywhere in the message. A text that fits
  // both groups gets the permission advice, as that test comes first.
  if (contains(text, "-1743") || contains(text, "Not authorized") || contains(text, "not allowed"))
    return "Quenlow needs permission to control Apple Notes. Grant it in System Settings \u203a "
           "Privacy & Security "
           "\u203a Automation, then try again.";
  if (contains(text, "-1728") || contains(text, "Application isn't running"))
    return "Could not reach Apple Notes. Make sure the Notes app is available, then try again.";
  return text;
}

Result<Json, std::string> read_notes_output(const std::string& output) {
  std::string_view all = trim(output);
  if (all.empty()) return Err(std::string("Apple Notes export produced no output"));
  std::string_view last;
  for (std::size_t start = 0; start <= all.size();) {
    std::size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = trim(all.substr(start, end - start));
    if (!line.empty()) last = line;
    start = end + 1;
  }
  const std::string line(last);
  Json results = Json::array();
  bool ok = false;
  std::optional<std::string> message;
  try {
    Json answer = Json::parse(line);
    if (!answer.is_object()) throw std::invalid_argument("the answer is not an object");
    auto okv = answer.find("ok");
    if (okv == answer.end() || !okv->is_boolean())
      throw std::invalid_argument("missing field `ok`");
    ok = okv->get<bool>();
    auto msg = answer.find("message");
    if (msg != answer.end() && !msg->is_null()) {
      if (!msg->is_string()) throw std::invalid_argument("`message` is not a text");
      message = msg->get<std::string>();
    }
    auto list = answer.find("results");
    if (list != answer.end() && !list->is_null()) {
      if (!list->is_array()) throw std::invalid_argument("`results` is not a list");
      // One malformed result throws and discards the whole answer. This holds even when `ok` is
      // false, because the list is read before `ok` is acted on.
      for (const auto& r : *list) results.push_back(read_result(r));
    }
  } catch (const std::exception& e) {
    return Err("Failed to parse Apple Notes export output: " + std::string(e.what()) + " (" + line +
               ")");
  }
  if (!ok) return Err(friendly_notes_error(message.value_or("Apple Notes export failed")));
  return results;
}

Result<Json, std::string> apple_notes_export(const std::string& folder_name,
                                             const std::vector<NoteInput>& notes,
                                             const ScriptRunner& run) {
  if (notes.empty()) return Json::array();
  auto script = notes_export_script(folder_name, notes);
  if (!script) return Err(script.error());
  auto output = run(script.value(), kNotesScriptLimit);
  if (!output) return Err(friendly_notes_error(output.error()));
  return read_notes_output(output.value());
}

}  // namespace quenlow::exports
