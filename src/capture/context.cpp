/*
 * Captures what the user has in front as one JSON record. grab_context fills the extractor sources
 * into the capture.js script, runs it through run_javascript, parses what it printed, and lets
 * add_pdf_text attach the text when the record points to a PDF. Failures to build, run or parse
 * come back as records of kind "error", so callers look at the record's kind. active_window lets a
 * caller note the front window beforehand and pass it in through the options, which matters once
 * another window has taken the focus.
 */
#include "capture/context.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <span>

#include "automation/x11.h"
#include "capture/pdf.h"
#include "capture/runner.h"
#include "core/embedded.h"
#include "core/json_input.h"
#include "core/log.h"
#include "core/runtime.h"
#include "core/text.h"
#include "extractors/extractors.h"
#include "http/http.h"

namespace quenlow {
std::span<const EmbeddedFile> capture_script_files();
}

namespace quenlow::capture {

namespace {

Json error_record(const std::string& message) {
  Json r = Json::object();
  r["kind"] = "error";
  r["message"] = message;
  return r;
}

// The first file whose key ends in "capture.js" is taken; without one the script is empty.
std::string orchestrator_text() {
  for (const auto& f : capture_script_files())
    if (f.key.ends_with("capture.js"))
      return std::string(reinterpret_cast<const char*>(f.data), f.size);
  return {};
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// expanded again.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

bool ends_with_pdf(std::string_view s) {
  if (s.size() < 4) return false;
  auto tail = s.substr(s.size() - 4);
  return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'p' &&
         std::tolower(static_cast<unsigned char>(tail[2])) == 'd' &&
         std::tolower(static_cast<unsigned char>(tail[3])) == 'f';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a "file://" address: authority dropped, query and fragment cut, escapes decoded.
std::string file_url_path(std::string_view url) {
  std::string_view rest = url.substr(7);
  auto slash = rest.find('/');
  if (slash != std::string_view::npos && slash != 0) rest = rest.substr(slash);
  auto cut = rest.find_first_of("?#");
  if (cut != std::string_view::npos) rest = rest.substr(0, cut);
  std::string bytes;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // A percent sign without two hex digits after it is kept as it stands, so "100%.pdf" survives.
    if (rest[i] == '%' && i + 2 < rest.size()) {
      int hi = hex_digit(rest[i + 1]), lo = hex_digit(rest[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(rest[i]);
  }
  return text::lossy_utf8(bytes);
}

// Compares only the media type, without parameters, spaces or case: "Application/PDF; charset=x"
// passes and "text/html" does not. A missing or empty type passes as well, and so do the generic
// binary types, since servers often send PDFs that way.
bool acceptable_pdf_type(const std::optional<std::string>& header) {
  if (!header) return true;
  for (unsigned char c : *header)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return true;  // unreadable: counts as absent
  std::string t = header->substr(0, header->find(';'));
  auto b = t.find_first_not_of(" \t");
  auto e = t.find_last_not_of(" \t");
  t = b == std::string::npos ? "" : t.substr(b, e - b + 1);
  for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t.empty() || t == "application/pdf" || t == "application/x-pdf" ||
         t == "application/octet-stream" || t == "binary/octet-stream";
}

// 50 MiB, that is 50 * 1024 * 1024 bytes.
constexpr std::size_t kWebPdfMax = 52428800;

std::optional<std::string> header_of(const http::Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers)
    if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        }))
      return v;
  return std::nullopt;
}

std::optional<std::string> web_pdf_text(const std::string& url) {
  auto client = http::Client::create({.timeout = std::chrono::milliseconds(15000)});
  if (!client.ok()) return std::nullopt;
  // Status and type are judged on the first piece, before the body is read on, and the body is
  // kept only up to the cap: a page that is no PDF, or a huge one, is never downloaded whole.
  std::string body;
  bool refused = false;
  http::Request req;
  req.url = url;
  req.on_body_piece = [&](int status, const http::Headers& headers, std::string_view piece) {
    // An empty body marks the first piece, so status and type are checked before anything is kept.
    if (body.empty() && (status < 200 || status > 299 ||
                         !acceptable_pdf_type(header_of(headers, "Content-Type")))) {
      refused = true;
      return false;
    }
    // Checked before appending, so the body never exceeds the cap; one of exactly 52428800 bytes
    // is still accepted.
    if (body.size() + piece.size() > kWebPdfMax) {
      refused = true;
      return false;
    }
    body.append(piece);
    return true;
  };
  auto r = client.value().send(req);
  if (!r.ok() || refused) return std::nullopt;
  const auto& resp = r.value();
  if (resp.status < 200 || resp.status > 299 || resp.body_error) return std::nullopt;
  if (!acceptable_pdf_type(resp.header("Content-Type"))) return std::nullopt;
  if (body.empty()) return std::nullopt;
  return extract_pdf_text_from_bytes(body);
}

// Whether the path of a web address (after "://", from the first "/" to "?" or "#") ends ".pdf".
bool web_path_is_pdf(std::string_view url) {
  auto scheme_end = url.find("://");
  std::string_view rest = url.substr(scheme_end + 3);
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view path = rest.substr(slash);
  auto cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  auto pre = rest.substr(0, slash);
  if (pre.find_first_of("?#") != std::string_view::npos) return false;
  return ends_with_pdf(path);
}

// JSON.stringify writes a lone surrogate as an escape that strict parsers refuse; it is read
// as U+FFFD so one odd character cannot fail the whole capture.
std::string replace_lone_surrogates(const std::string& text) {
  auto is_hex4 = [&](std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    int v = 0;
    for (int k = 2; k < 6; ++k) {
      int d = hex_digit(text[at + k]);
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      int v = is_hex4(i);
      if (v >= 0xD800 && v <= 0xDBFF) {
        int next = is_hex4(i + 6);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          out.append(text, i, 12);
          i += 11;
        } else {
          out += "\\ufffd";
          i += 5;
        }
        continue;
      }
      // A low surrogate seen here has no high one before it, because pairs were consumed whole
      // above.
      if (v >= 0xDC00 && v <= 0xDFFF) {
        out += "\\ufffd";
        i += 5;
        continue;
      }
      out.append(text, i, 2);
      ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

const std::vector<std::string>& extractor_names() {
  static const std::vector<std::string> names = {"youtube", "twitter",   "hackernews",  "wikipedia",
                                                 "github",  "amazon",    "producthunt", "reddit",
                                                 "imdb",    "instagram", "generic"};
  return names;
}

Result<std::string, std::string> build_capture_script(
    const std::vector<ExtractorText>& extractors) {
  // Each known name has a placeholder in the script, such as __GITHUB_EXTRACTOR_JSON__, which is
  // replaced by the source as a quoted JSON string. A name without a source gets an empty string,
  // the last of several entries with the same name wins, and entries with unknown names are
  // ignored.
  std::string script = orchestrator_text();
  for (const auto& name : extractor_names()) {
    std::string source;
    for (const auto& e : extractors)
      if (e.name == name) source = e.source;
    std::string literal;
    // dump throws when a source is not valid UTF-8; the error then names the extractor.
    try {
      literal = Json(source).dump();
    } catch (const std::exception& e) {
      return Err("Failed to encode " + name + " extractor: " + e.what());
    }
    replace_all(script, "__" + upper(name) + "_EXTRACTOR_JSON__", literal);
  }
  return script;
}

Json parse_capture_output(const std::string& output) {
  auto b = output.find_first_not_of(" \t\r\n\f\v");
  auto e = output.find_last_not_of(" \t\r\n\f\v");
  std::string trimmed = b == std::string::npos ? "" : output.substr(b, e - b + 1);
  if (trimmed.empty()) {
    log::line("[capture_context] quenlow-automation produced no output");
    return error_record("quenlow-automation produced no output");
  }
  auto parsed = json_input::read(replace_lone_surrogates(trimmed));
  if (!parsed.ok()) {
    log::line("[capture_context] output is not JSON (" + std::to_string(trimmed.size()) +
              " bytes)");
    Json r = error_record("Failed to parse the capture script's output as JSON: " +
                          parsed.error().message);
    // Keeps the output as printed, before surrogates were replaced, so the failure can be looked
    // into.
    r["raw"] = trimmed;
    return r;
  }
  Json record = std::move(parsed).value();
  std::string kind = record.is_object() && record.contains("kind") && record["kind"].is_string()
                         ? record["kind"].get<std::string>()
                         : "?";
  // The record is the user's content: the log says what kind and how large, never what.
  log::line("[capture_context] quenlow-automation stdout: kind " + kind + ", " +
            std::to_string(trimmed.size()) + " bytes");
  return record;
}

// Looks at two kinds of record: a browser tab by its address, local or on the web, and an app by
// the path of its document. The record changes only if text was obtained; otherwise no pdfText key
// is added and no error is noted.
void add_pdf_text(Json& record) {
  if (!record.is_object() || !record.contains("kind") || !record["kind"].is_string()) return;
  const std::string kind = record["kind"];
  std::optional<std::string> text;
  if (kind == "browser-tab" && record.contains("url") && record["url"].is_string()) {
    const std::string url = record["url"];
    if (url.starts_with("file://")) {
      std::string path = file_url_path(url);
      if (ends_with_pdf(path)) text = extract_pdf_text(path);
    } else if ((url.starts_with("http://") || url.starts_with("https://")) &&
               web_path_is_pdf(url)) {
      text = web_pdf_text(url);
    }
  } else if (kind == "app" && record.contains("document") && record["document"].is_object()) {
    const auto& doc = record["document"];
    if (doc.contains("path") && doc["path"].is_string() &&
        ends_with_pdf(doc["path"].get<std::string>()))
      text = extract_pdf_text(doc["path"].get<std::string>());
  }
  if (text) record["pdfText"] = *text;
}

std::optional<FrontWindow> active_window() {
  auto w = automation::x11::active_window();
  if (!w) return std::nullopt;
  return FrontWindow{w->id, w->pid};
}

Json grab_context(const GrabOptions& options) {
  std::vector<ExtractorText> extractors;
  // Given extractors replace the built-in set entirely; the two are not merged.
  if (options.extractors) {
    extractors = *options.extractors;
  } else {
    for (const auto& e : extractors::all())
      extractors.push_back({std::string(e.name), std::string(e.text)});
  }
  auto script = build_capture_script(extractors);
  if (!script.ok()) return error_record(script.error());
  std::vector<std::string> args;
  // These are the flags that main in src/automation/main.cpp reads. Without them it describes
  // whichever window is active when the script asks.
  if (options.front)
    args = {"--front-window", std::to_string(options.front->id), "--front-pid",
            std::to_string(options.front->pid)};
  auto run = run_javascript(script.value(), options.timeout, std::move(args));
  if (!run.ok()) {
    log::line("[capture_context] quenlow-automation failed: " + run.error());
    return error_record(run.error());
  }
  Json record = parse_capture_output(run.value());
  // Runs after the script has finished and outside options.timeout; a web PDF has its own limit of
  // 15 seconds.
  add_pdf_text(record);
  return record;
}

void register_commands(Host& host) {
  host.commands().add(
      "test_capture_context", Runs::Async, [](const Args&, CallContext&) -> Outcome {
        auto job = Runtime::shared().blocking([] { return grab_context(); });
        // An exception caught here is turned into an error record too, so the command still ends
        // through done.
        try {
          return done(job.get());
        } catch (const std::exception& e) {
          return done(error_record(std::string("Test capture failed to run: ") + e.what()));
        }
      });
}

}  // namespace quenlow::capture
