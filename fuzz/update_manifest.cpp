// The update feed's manifest, and the version numbers in it.
#include "fuzz/fuzz.h"
#include "update/updater.h"
#include "update/version.h"

using namespace quenlow;

// Each input is used twice: whole, as a manifest read against the current version 1.2.0, and cut
// at its first newline, as two version texts. An update that is offered must have an https address
// and a signature. When both halves parse, comparing them must give opposite signs in the two
// directions.
std::vector<std::string> quenlow::fuzz::seeds() {
  const std::string artifact =
      R"("platforms":{"linux-x86_64":{"url":"https://example.org/q.AppImage","signature":"c2ln"}})";
  return {R"({"version":"1.3.0","pub_date":"2026-01-01T00:00:00Z","notes":"n",)" + artifact + "}",
          R"({"version":"v2.0.0-beta.3+build7",)" + artifact + "}",
          R"({"version":"1.3.0","url":"http://example.org/q","signature":"c2ln"})",
          R"({"version":"1.2.0"})",
          R"({"version":"1.2.0-rc.1"})",
          R"({"version":"x"})",
          "[]",
          "1.0.0-alpha\n1.0.0-alpha.1",
          "1.0.0-alpha.beta\n1.0.0-beta.2",
          "1.0.0-rc.1\n1.0.0",
          "01.2.3\nv1.2.3"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::text_of(data, size);
  auto update = update::read_manifest(text, "1.2.0");
  // A successful read may still hold no update, so both are tested before the fields are looked
  // at.
  if (update.ok() && update.value()) {
    fuzz::expect(update.value()->url.rfind("https://", 0) == 0,
                 "an update's download is no https address");
    fuzz::expect(!update.value()->signature.empty(), "an update without a signature");
  }
  // Version texts: the manifest's version field and the two halves of the input.
  auto halves = fuzz::split(text, '\n', 2);
  auto a = update::parse_version(halves[0]);
  // Input without a newline leaves this half empty.
  auto b = update::parse_version(halves[1]);
  if (a && b) {
    // Only the signs matter: if ab is -1, ba may be any positive number.
    const int ab = update::compare(*a, *b), ba = update::compare(*b, *a);
    fuzz::expect((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0),
                 "versions compare differently each way");
    fuzz::expect(update::compare(*a, *a) == 0, "a version differs from itself");
  }
  return 0;
}
