// config.json: any text is a configuration or nothing; what is read writes back to itself.
#include "fuzz/fuzz.h"
#include "workspace/config.h"

using namespace quenlow;

// An input is parsed as a configuration, and one that is accepted is serialized and parsed again,
// which must give an equal configuration. The seeds mix accepted forms with wrong types, a
// repeated key and trailing text.
std::vector<std::string> quenlow::fuzz::seeds() {
  return {R"({"activePath": "/a"})",
          R"({"activePath": "/a", "knownPaths": ["/a", "/b"], "onboardingCompleted": true})",
          R"({"activePath": "/a", "theme": {"x": [1]}, "onboardingCompleted": true})",
          R"({"activePath": 5})",
          R"({"activePath": "/a", "knownPaths": ["/a", 2]})",
          R"({"onboardingCompleted": null})",
          R"({"activePath": "/a", "activePath": "/b"})",
          R"({"activePath": "/a", "theme": 1e400})",
          R"(["/a"])",
          R"({"activePath": "/a"} x)",
          R"({"activePath": null, "knownPaths": [], "onboardingCompleted": false})"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto config = workspace::parse(fuzz::text_of(data, size));
  if (!config) return 0;
  // The two configurations are compared, not their texts, so serialize may space or order its
  // output unlike the input.
  auto again = workspace::parse(workspace::serialize(*config));
  // A second parse that gives nothing fails too, and testing again first keeps it from being
  // dereferenced then.
  fuzz::expect(again && *again == *config, "a configuration read back from its text differs");
  (void)workspace::to_json(*config).dump();
  return 0;
}
