/*
 * Gives tests scratch folders, whole-file reads and writes, and a live Host. HostFixture runs the
 * platform's loop on a thread of its own, so a test can hand work to that thread and block until
 * the result is back.
 */
#include "support/testing.h"

#include <fstream>
#include <future>
#include <random>
#include <sstream>

#include "core/json_text.h"

namespace quenlow::test {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto p = base / ("quenlow-test-" + std::to_string(rd()));
    // An existing name returns false, so a clash draws another number instead of sharing a folder;
    // other failures throw.
    if (std::filesystem::create_directory(p)) {
      path_ = p;
      break;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have removed the folder's permissions, and without the owner's rights remove_all
  // could not list or empty it. The error code keeps filesystem failures from throwing out of the
  // destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& p, const std::string& content) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

HostFixture::HostFixture(Host::Acl acl) {
  if (!acl) acl = [](const std::string&, const std::string&) { return true; };
  host_ = std::make_unique<Host>(platform_, acl);
  std::promise<void> ready;
  auto fut = ready.get_future();
  loop_ = std::thread([this, &ready] { platform_.loop().run([&ready] { ready.set_value(); }); });
  // Returns only once the loop has run its start callback, which also keeps `ready` alive while
  // the thread refers to it.
  fut.wait();
}

HostFixture::~HostFixture() {
  platform_.loop().exit(0);
  loop_.join();
}

Outcome HostFixture::call(const std::string& cmd, const Json& args, const std::string& label) {
  return host_->invoke_sync(label, cmd, args);
}

std::string HostFixture::reply(const std::string& cmd, const Json& args, const std::string& label) {
  // The callback shares ownership of the promise, so an answer may come after on_main has
  // returned.
  auto text = std::make_shared<std::promise<std::string>>();
  auto answered = text->get_future();
  on_main([&] {
    host_->invoke(label, cmd, args,
                  [text](bool ok, Json v) { text->set_value(reply_text(ok, v)); });
  });
  return answered.get();
}

void HostFixture::on_main(const std::function<void()>& fn) {
  std::promise<void> done;
  platform_.loop().post_to_main([&] {
    fn();
    done.set_value();
  });
  // This wait lets the posted lambda refer to `fn` and `done` on the caller's stack.
  done.get_future().wait();
}

}  // namespace quenlow::test
