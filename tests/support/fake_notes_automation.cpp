// Stands in for quenlow-automation in the tests of the notes export: runs the script read from
// standard input in JavaScriptCore, as the automation program does, over the notes
// application's scripting interface (fake_notes_app.js) whose library is the JSON file that
// QUENLOW_NOTES_LIBRARY names. Prints the script's value, or fails as the automation program
// does on an uncaught exception.
#include <jsc/jsc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string>

#include "core/embedded.h"

namespace quenlow {
std::span<const EmbeddedFile> fake_notes_app_files();
}

namespace {

std::string library_path() {
  const char* p = std::getenv("QUENLOW_NOTES_LIBRARY");
  return p ? p : "";
}

char* load(GPtrArray*, gpointer) {
  std::ifstream in(library_path(), std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
  return g_strdup(text.empty()
                      ? "{\"accounts\":[{\"name\":\"iCloud\",\"default\":true,\"folders\":[]}]}"
                      : text.c_str());
}

char* save(GPtrArray* args, gpointer) {
  if (args->len > 0) {
    char* text = jsc_value_to_string(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
    std::ofstream(library_path(), std::ios::binary | std::ios::trunc) << text;
    g_free(text);
  }
  return g_strdup("");
}

}  // namespace

int main() {
  std::string script(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>{});
  JSCContext* ctx = jsc_context_new();
  JSCValue* notes = jsc_value_new_object(ctx, nullptr, nullptr);
  for (auto [name, fn] : {std::pair{"load", &load}, std::pair{"save", &save}}) {
    JSCValue* f =
        jsc_value_new_function_variadic(ctx, name, G_CALLBACK(fn), nullptr, nullptr, G_TYPE_STRING);
    jsc_value_object_set_property(notes, name, f);
    g_object_unref(f);
  }
  jsc_context_set_value(ctx, "__notes", notes);
  for (const auto& f : quenlow::fake_notes_app_files()) {
    std::string prelude(reinterpret_cast<const char*>(f.data), f.size);
    g_object_unref(jsc_context_evaluate(ctx, prelude.c_str(), static_cast<gssize>(prelude.size())));
    if (JSCException* e = jsc_context_get_exception(ctx)) {
      std::fprintf(stderr, "prelude failed: %s\n", jsc_exception_report(e));
      return 2;
    }
  }
  JSCValue* result = jsc_context_evaluate(ctx, script.c_str(), static_cast<gssize>(script.size()));
  if (JSCException* e = jsc_context_get_exception(ctx)) {
    std::fprintf(stderr, "execution error: Error: %s\n", jsc_exception_get_message(e));
    return 1;
  }
  if (!jsc_value_is_undefined(result)) {
    char* text = jsc_value_to_string(result);
    std::printf("%s\n", text ? text : "");
    g_free(text);
  }
  return 0;
}
