#pragma once
// The self-update service: reads the update feed, downloads the artifact next to the
// executable, checks its signature against the build's key and puts it in the executable's
// place. Every fault is an error that leaves the executable as it was.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace quenlow::update {

struct Settings {
  std::string endpoint;    // the feed's https address
  std::string public_key;  // the Base64 of a minisign public-key file; empty: none set
  std::string current_version;
  std::string target;  // the file to replace (the running executable)
};

struct Update {
  std::string current_version;
  std::string version;
  std::string date;
  std::string body;
  std::string url;
  std::string signature;
  Json raw;
};

// The newer update the feed offers, or nullopt when there is none (an equal or older version
// is never offered).
Result<std::optional<Update>, std::string> check(const Settings& settings);
// The feed's answer read as an update manifest, as check() reads it.
Result<std::optional<Update>, std::string> read_manifest(std::string_view body,
                                                         const std::string& current_version);

// How the download goes: its announced length once (nullopt when not announced), the pieces
// as they arrive (in steps of about 64 KiB), then the end.
struct Progress {
  std::function<void(std::optional<std::size_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> chunk;
  std::function<void()> finished;
};

// Downloads the artifact to a file beside the target and checks its signature; answers that
// file's path. Nothing is left behind on failure.
Result<std::string, std::string> download(const Settings& settings, const Update& update,
                                          const Progress& progress);
// Puts a downloaded artifact in the target's place atomically.
Status<std::string> install(const Settings& settings, const std::string& downloaded);

}  // namespace quenlow::update
