#pragma once
// The captured context: what the user looks at in the application in front, read by the
// capture orchestrator in quenlow-automation and turned into one JSON record. Never fails:
// every problem is a record of kind "error".
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "core/json.h"

namespace quenlow::capture {

struct ExtractorText {
  std::string name;    // "youtube", ..., "generic"
  std::string source;  // the function body the page runs
};

// The eleven page extractors' names in the order their texts are placed in the orchestrator.
const std::vector<std::string>& extractor_names();

// The window that was in front when the capture was asked for: the capture panel takes the
// focus before the script runs, so the trigger records it first.
struct FrontWindow {
  unsigned long id = 0;
  long pid = 0;
};

struct GrabOptions {
  std::optional<FrontWindow> front;                      // none: the live active window
  std::chrono::seconds timeout{10};                      // the script's limit
  std::optional<std::vector<ExtractorText>> extractors;  // none: the extractor module's
};

// The orchestrator with the extractor texts placed in it; an error text when one cannot be
// encoded.
Result<std::string, std::string> build_capture_script(const std::vector<ExtractorText>& extractors);

// Runs the orchestrator and parses its record, adding the text of a PDF document.
Json grab_context(const GrabOptions& options = {});

// Parses the orchestrator's printed output into the record (trim, empty, parse failures).
Json parse_capture_output(const std::string& output);

// Adds pdfText to a record whose browser tab or open document is a PDF.
void add_pdf_text(Json& record);

// The active window of the X display now (none without X11 or an active window).
std::optional<FrontWindow> active_window();

// test_capture_context.
void register_commands(Host& host);

}  // namespace quenlow::capture
