/*
 * Checks the embedded page extractors in three steps: the list and its lookup by name, the text of
 * each, and what each answers when run. A script text is put into the orchestrator's wrapper and
 * handed to a JavaScriptCore context, which either only parses it or evaluates it and returns JSON
 * text. Extractors with an empty text are skipped in the script checks but still have to appear in
 * the list.
 */
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/json.h"
#include "extractors/extractors.h"

namespace {

using quenlow::extractors::all;
using quenlow::extractors::find;

// Read as binary so that the bytes can be compared exactly with the embedded text. A file that
// cannot be opened gives an empty string, which the caller has to check; a relative path depends
// on the working directory.
std::string read_source(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The capture orchestrator runs every extractor inside exactly this wrapper.
std::string wrapped(std::string_view source) {
  // The source becomes a function body, so it answers with `return`, and a thrown error turns into
  // a JSON object instead of escaping. The closing brackets follow on the source's last line, so a
  // text ending in a `//` comment without a newline would swallow them.
  return "(() => { try { return JSON.stringify((function(){ " + std::string(source) +
         " })()); } catch (e) { return JSON.stringify({ __extractorError: { message: String(e && e.message || e) } }); "
         "} })()";
}

// Owns one script context. Globals set by one `run` stay visible to the next one on the same
// object.
struct Context {
  JSCContext* ctx = jsc_context_new();
  ~Context() { g_object_unref(ctx); }

  // Evaluates the text; answers its string value, or "exception: ..." when it threw.
  std::string run(const std::string& code) {
    JSCValue* v = jsc_context_evaluate(ctx, code.data(), static_cast<gssize>(code.size()));
    std::string out;
    // The exception stays on the context until it is cleared, and a later `run` would report it
    // again. Its message is copied first because the exception belongs to the context.
    if (JSCException* e = jsc_context_get_exception(ctx)) {
      out = std::string("exception: ") + jsc_exception_get_message(e);
      jsc_context_clear_exception(ctx);
    } else {
      char* s = jsc_value_to_string(v);
      out = s;
      g_free(s);
    }
    g_object_unref(v);
    return out;
  }
};

}  // namespace

TEST(Extractors, ElevenInTheFixedOrder) {
  const std::vector<std::string_view> expected = {"youtube", "twitter",     "hackernews", "wikipedia",
                                                  "github",  "amazon",      "producthunt", "reddit",
                                                  "imdb",    "instagram",   "generic"};
  std::vector<std::string_view> names;
  for (const auto& e : all()) names.push_back(e.name);
  EXPECT_EQ(names, expected);
  for (const auto& e : all()) {
    ASSERT_TRUE(find(e.name).has_value()) << e.name;
    // Comparing the data pointers shows that the lookup returns a view of the same embedded text
    // and not of a copy.
    EXPECT_EQ(find(e.name)->data(), e.text.data()) << e.name;
  }
  EXPECT_FALSE(find("unknown").has_value());
  EXPECT_FALSE(find("").has_value());
}

// Each embedded text carries the shared rules itself: no marker is left, the rules' text is in
// it whole, and inside the orchestrator's wrapper it is a valid script.
TEST(Extractors, EachTextIsSelfContained) {
  const std::string shared = read_source("automation/extractors/shared.js");
  // An empty string is found in any text, so without this check an unreadable file would let the
  // search for the shared rules pass.
  ASSERT_FALSE(shared.empty());
  Context js;
  for (const auto& e : all()) {
    if (e.text.empty()) continue;
    SCOPED_TRACE(std::string(e.name));
    EXPECT_EQ(e.text.find("@shared-rules"), std::string_view::npos);
    EXPECT_NE(e.text.find(shared), std::string_view::npos);
    const std::string code = wrapped(e.text);
    JSCException* error = nullptr;
    // This only parses the code and runs nothing, so no page objects are needed. The error object
    // belongs to the caller and is released below.
    auto result = jsc_context_check_syntax(js.ctx, code.data(), static_cast<gssize>(code.size()),
                                           JSC_CHECK_SYNTAX_MODE_SCRIPT, "extractor.js", 1, &error);
    EXPECT_EQ(result, JSC_CHECK_SYNTAX_RESULT_SUCCESS) << (error ? jsc_exception_get_message(error) : "");
    if (error) g_object_unref(error);
  }
}

// Run alone in a bare script engine on the root address, every site extractor reaches its
// "other" answer through the shared rules without touching the document.
TEST(Extractors, SiteExtractorsRunAloneOnTheRootAddress) {
  const std::map<std::string_view, std::string> reasons = {
      {"hackernews", "unsupported Hacker News surface (/); only item pages are supported"},
      {"wikipedia", "unsupported Wikipedia surface (/); refusing to extract"},
      {"amazon", "unsupported Amazon surface (/); refusing to extract a non-product page"},
      {"imdb", "unsupported IMDb surface (/); refusing to extract a non-title page"},
      {"youtube", "unsupported YouTube surface (/); refusing to extract to avoid stale DOM"},
      {"twitter", "unsupported X surface (/); refusing to extract to avoid stale DOM"},
      {"github", "unsupported GitHub surface (/); refusing to extract to avoid stale DOM"},
      {"producthunt", "unsupported Product Hunt surface (/); refusing to extract to avoid stale DOM"},
      {"reddit", "unsupported Reddit surface (/); refusing to extract to avoid stale DOM"},
      {"instagram", "unsupported Instagram surface (/); refusing to extract to avoid stale DOM"},
  };
  for (const auto& e : all()) {
    if (e.name == "generic" || e.text.empty()) continue;
    SCOPED_TRACE(std::string(e.name));
    // A new context for each extractor, so that none can lean on globals left by the one before.
    Context js;
    // Only `location` is defined. Touching `document` would throw, the wrapper would answer with
    // `__extractorError`, and the comparison would fail.
    js.run("var location = { href: 'https://example.invalid/', pathname: '/', search: '', hash: '',"
           " hostname: 'example.invalid', host: 'example.invalid' };");
    // With exceptions off, text that is not JSON gives a discarded value, which fails the
    // comparison instead of ending the test with a throw.
    const auto answer = quenlow::Json::parse(js.run(wrapped(e.text)), nullptr, false);
    // `warnings` is an array holding one object. `at` throws for a name without an entry, so a new
    // site extractor needs its reason added above.
    const quenlow::Json expected = {
        {"pageKind", "other"}, {"warnings", {{{"field", "pageKind"}, {"reason", reasons.at(e.name)}}}}};
    EXPECT_EQ(answer, expected);
  }
}
