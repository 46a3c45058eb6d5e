/*
 * Finds, fetches and installs a newer executable in three separate calls. The check tests the
 * local settings before it contacts the feed, and the manifest reader keeps only a version above
 * the current one. The download writes to a temporary file in the target's folder, verifies the
 * signature on what was written and answers the path. The install renames that file over the
 * target and does not verify it again, so it must be given a path that the download has answered.
 * Errors are sentences meant for the user, and commands.cpp sorts them by their opening words.
 */
#include "update/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/files.h"
#include "core/json_input.h"
#include "http/http.h"
#include "update/signature.h"
#include "update/version.h"

namespace quenlow::update {

namespace {

// Progress is reported once at least this much has gathered, so small network pieces don't each
// cause an event.
constexpr std::size_t kProgressStep = 64 * 1024;
// The artifact is one executable; anything past this is not ours.
constexpr std::size_t kMaxArtifact = 1024ull * 1024 * 1024;

// A bare file name has no parent, so "quenlow" gives "." while "/opt/app/quenlow" gives
// "/opt/app".
std::string parent_of(const std::string& path) {
  auto dir = std::filesystem::path(path).parent_path().string();
  return dir.empty() ? "." : dir;
}

// The folder must be writable because the temporary file is created there and the rename changes
// its entries.
Status<std::string> check_replaceable(const std::string& target) {
  std::string dir = parent_of(target);
  if (::access(dir.c_str(), W_OK) != 0 || ::access(target.c_str(), W_OK) != 0)
    return Err("This copy of Quenlow can't update itself: " + target +
               " is not writable (it may belong to a system package; update it there)");
  return ok();
}

// The entry of this machine: a "platforms" table of the targets, else the top level.
const Json* artifact_entry(const Json& manifest) {
  if (manifest.contains("platforms") && manifest["platforms"].is_object()) {
    const Json& platforms = manifest["platforms"];
    for (const char* name : {"linux-x86_64", "linux-x86_64-appimage"})
      if (platforms.contains(name) && platforms[name].is_object()) return &platforms[name];
    // A platforms table without this machine's entry means no update here; falling back to the top
    // level could pick up fields meant for something else.
    return nullptr;
  }
  return &manifest;
}

// A missing field and one of another type both read as empty, so the caller decides which fields
// are required.
std::string text_field(const Json& j, const char* name) {
  return j.contains(name) && j[name].is_string() ? j[name].get<std::string>() : std::string();
}

// write may take only part of the bytes or be interrupted by a signal, so this loops until the
// rest is empty. On false, errno still describes the failure.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

// Everything that can be judged locally comes first, so a build that could never install an update
// makes no request.
Result<std::optional<Update>, std::string> check(const Settings& settings) {
  if (settings.public_key.empty())
    return Err(std::string("Updates are not set up in this build: it has no update signing key"));
  // Only the success of the parse matters here; download parses the key again for its own use.
  TRY(parse_public_key(settings.public_key));
  if (settings.endpoint.rfind("https://", 0) != 0)
    return Err("The update feed must be an https address: " + settings.endpoint);
  if (!parse_version(settings.current_version))
    return Err("This build's version is not a version number: " + settings.current_version);
  TRY(check_replaceable(settings.target));

  auto client = http::Client::create();
  if (!client) return Err("Couldn't check for updates: " + client.error().message);
  http::Request request;
  request.url = settings.endpoint;
  request.https_only = true;
  request.headers = {{"Accept", "application/json"}};
  // A manifest is small text, so 1 MiB is ample and keeps a wrong address from filling memory.
  request.max_body = 1024 * 1024;
  auto answer = client.value().send(request);
  if (!answer) return Err("Couldn't check for updates: " + answer.error().message);
  const http::Response& r = answer.value();
  // 204 is the feed's way of saying there is nothing new; its empty body would fail as a manifest.
  if (r.status == 204) return std::optional<Update>();
  if (r.status < 200 || r.status >= 300)
    return Err("The update feed answered " + http::status_text(r.status));
  if (r.body_error) return Err("Couldn't check for updates: " + r.body_error->message);

  return read_manifest(r.body, settings.current_version);
}

Result<std::optional<Update>, std::string> read_manifest(std::string_view body,
                                                         const std::string& current_version) {
  // Parsed again because this function can be called without check.
  auto current = parse_version(current_version);
  if (!current) return Err("This build's version is not a version number: " + current_version);
  auto read = json_input::read(body);
  if (!read.ok() || !read.value().is_object())
    return Err(std::string("The update feed's answer is not an update manifest"));
  Json manifest = std::move(read).value();
  std::string version_text = text_field(manifest, "version");
  auto offered = parse_version(version_text);
  if (!offered)
    return Err("The update feed offers a version that is not a version number: " + version_text);
  // Comes before the platform entry is looked up, so a feed at the current version is no error
  // even when it lacks Linux. With 1.4.2 running, 1.4.2 and 1.4.1 end here and 1.5.0 goes on.
  if (compare(*offered, *current) <= 0) return std::optional<Update>();

  const Json* entry = artifact_entry(manifest);
  if (!entry) return Err(std::string("The update feed has no update for Linux x86-64"));
  Update u;
  u.current_version = current_version;
  // Keeps the feed's own spelling, such as a leading "v", for display.
  u.version = version_text;
  u.date = text_field(manifest, "pub_date");
  u.body = text_field(manifest, "notes");
  u.url = text_field(*entry, "url");
  u.signature = text_field(*entry, "signature");
  u.raw = manifest;
  if (u.url.rfind("https://", 0) != 0)
    return Err("The update's download is not an https address: " + u.url);
  // Refused now, before the user is offered something whose download could not be verified.
  if (u.signature.empty()) return Err(std::string("The update has no signature"));
  return std::optional<Update>(std::move(u));
}

// Each failure after the temporary file exists must leave through discard, which deletes it.
Result<std::string, std::string> download(const Settings& settings, const Update& update,
                                          const Progress& progress) {
  auto key = parse_public_key(settings.public_key);
  if (!key) return Err("The update can't be checked: " + key.error());
  TRY(check_replaceable(settings.target));

  // It must share the target's folder, since rename cannot cross file systems.
  std::string pattern = parent_of(settings.target) + "/.quenlow-update-XXXXXX";
  // mkostemp replaces the X's in the string with the name it chose and creates the file with mode
  // 0600; install sets the final mode.
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return Err("Couldn't save the update: " + std::string(std::strerror(errno)));
  files::Fd file(fd);
  const std::string temp = pattern;
  auto discard = [&](std::string message) -> Result<std::string, std::string> {
    ::unlink(temp.c_str());
    return Err(std::move(message));
  };

  auto client = http::Client::create({std::chrono::minutes(30), 10});
  if (!client) return discard("Couldn't download the update: " + client.error().message);
  http::Request request;
  request.url = update.url;
  request.https_only = true;
  request.max_body = kMaxArtifact;
  bool started = false;
  std::size_t unreported = 0;
  std::string write_error;
  request.on_body_piece = [&](int status, const http::Headers& headers, std::string_view piece) {
    if (status < 200 || status >= 300) return true;  // an error page: reported from the status
    // The first piece of a successful answer triggers the start report, because the headers are
    // known by then.
    if (!started) {
      started = true;
      std::optional<std::size_t> length;
      // Header names ignore case, and without this header the length stays nullopt.
      for (const auto& [name, value] : headers)
        if (strcasecmp(name.c_str(), "content-length") == 0)
          length = std::strtoull(value.c_str(), nullptr, 10);
      if (progress.started) progress.started(length);
    }
    if (!write_all(file.get(), piece)) {
      // Saved at once, before another call can change errno.
      write_error = std::strerror(errno);
      return false;
    }
    // Pieces add up until the step is reached: two of 40 KiB give no report at 40 and one of 80
    // KiB at the second, then the count restarts.
    unreported += piece.size();
    if (unreported >= kProgressStep) {
      if (progress.chunk) progress.chunk(unreported);
      unreported = 0;
    }
    return true;
  };
  auto answer = client.value().send(request);
  if (!answer) return discard("Couldn't download the update: " + answer.error().message);
  const http::Response& r = answer.value();
  if (r.status < 200 || r.status >= 300)
    return discard("The update download answered " + http::status_text(r.status));
  // Tested before the body error, so that a full disk is reported as such and not as a broken
  // transfer.
  if (!write_error.empty()) return discard("Couldn't save the update: " + write_error);
  if (r.body_error) return discard("The update download broke off: " + r.body_error->message);
  // An empty body brings no piece, so the start is reported here to keep the order of events.
  if (!started && progress.started) progress.started(std::size_t{0});
  // Sends the remainder below one step, so the reported chunks add up to the whole size.
  if (unreported && progress.chunk) progress.chunk(unreported);

  // A download shorter than announced is a cut one, whatever the transfer said.
  if (auto length = r.header("content-length")) {
    // The size on disk is compared with the header: 1000 announced and 900 written is refused.
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 ||
        static_cast<unsigned long long>(st.st_size) != std::strtoull(length->c_str(), nullptr, 10))
      return discard(std::string("The update download broke off before its end"));
  }
  // The bytes must be on disk before install renames the file, or a crash could leave the new name
  // with incomplete content.
  if (::fsync(file.get()) != 0)
    return discard("Couldn't save the update: " + std::string(std::strerror(errno)));

  // Reads the file back, so the signature is checked against what was stored and not what was
  // received. The whole artifact is in memory here.
  std::ifstream in(temp, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  if (!in.good() && !in.eof()) return discard(std::string("Couldn't read the downloaded update"));
  auto verified = verify_signature(key.value(), update.signature, content.str());
  if (!verified) return discard("The update's signature is not valid: " + verified.error());
  // Comes after the signature check, so the page never sees "Finished" for a refused file.
  if (progress.finished) progress.finished();
  return temp;
}

// On failure the downloaded file is deleted, so another attempt needs a new download.
Status<std::string> install(const Settings& settings, const std::string& downloaded) {
  struct stat target_stat {};
  // Used only when the target can't be examined; otherwise its own permission bits carry over.
  mode_t mode = 0755;
  if (::stat(settings.target.c_str(), &target_stat) == 0) mode = target_stat.st_mode & 07777;
  // The owner's execute bit is added in any case: a target of 0644 gives 0744. The mode is set
  // before the rename, so the target is never in place without it.
  if (::chmod(downloaded.c_str(), mode | S_IXUSR) != 0 ||
      ::rename(downloaded.c_str(), settings.target.c_str()) != 0) {
    // The message is built before unlink, which may overwrite errno.
    std::string message = "Couldn't install the update: " + std::string(std::strerror(errno));
    ::unlink(downloaded.c_str());
    return Err(std::move(message));
  }
  // The rename is only durable once the folder's entry is written.
  int dir = ::open(parent_of(settings.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new executable is already in place, so a folder that can't be opened or synced is not
  // reported as a failed install.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ok();
}

}  // namespace quenlow::update
