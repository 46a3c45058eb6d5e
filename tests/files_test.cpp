/*
 * Checks atomic file replacement and the owning descriptor wrapper against the real file system.
 * The write tests work in a temporary directory and count its entries afterwards, so a leftover
 * temporary file shows up as one entry too many. The descriptor test asks the kernel through fcntl
 * whether a raw number is still open, while compile-time checks fix which kinds of Fd expression
 * may give the number out.
 */
#include "core/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "support/testing.h"

using namespace quenlow;
namespace fs = std::filesystem;

namespace {
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
std::size_t entries(const fs::path& dir) {
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++n;
  return n;
}
}  // namespace

TEST(AtomicWrite, ReplacesWholeAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  fs::path target = dir.path() / "config.json";
  ASSERT_TRUE(files::write_atomically(target, "first").ok());
  EXPECT_EQ(read(target), "first");
  // 1 << 20 is 1,048,576 bytes: the file grows from 5 bytes to that and then shrinks to none, so
  // old content left behind would break an equality.
  std::string big(1 << 20, 'x');
  ASSERT_TRUE(files::write_atomically(target, big).ok());
  EXPECT_EQ(read(target), big);
  ASSERT_TRUE(files::write_atomically(target, "").ok());
  EXPECT_EQ(read(target), "");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicWrite, FailureSaysWhyAndKeepsTheOldFile) {
  test::TempDir dir;
  auto missing = files::write_atomically(dir.path() / "no" / "such" / "file", "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");

  // A folder in the place of the target: the rename fails, the folder stays, no temporary.
  fs::create_directory(dir.path() / "taken");
  fs::create_directory(dir.path() / "taken" / "inside");
  auto taken = files::write_atomically(dir.path() / "taken", "x");
  ASSERT_FALSE(taken.ok());
  EXPECT_TRUE(fs::is_directory(dir.path() / "taken" / "inside"));
  // Only the top level is counted: "taken" makes 1, "inside" adds nothing.
  EXPECT_EQ(entries(dir.path()), 1u);
}

// A temporary's descriptor is closed by the end of its statement: only a kept Fd gives it out.
template <class T>
concept GivesDescriptor = requires {
  std::declval<T>().get();
};
static_assert(GivesDescriptor<files::Fd&> && GivesDescriptor<const files::Fd&>);
static_assert(!GivesDescriptor<files::Fd> && !GivesDescriptor<files::Fd&&>);

TEST(Fd, ClosesWhenItGoesAndWhenMovedOver) {
  int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    files::Fd fd(raw);
    files::Fd moved(std::move(fd));
    EXPECT_FALSE(fd.ok());
    EXPECT_EQ(moved.get(), raw);
  }
  // F_GETFD gives -1 for a closed number. Opening anything before this call could reuse the number
  // and hide the close.
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1);

  int a = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  files::Fd holder(a);
  // Opened while a is still held, so it gets another number and the check on a stays meaningful.
  holder = files::Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(::fcntl(a, F_GETFD), -1) << "the descriptor moved over is closed";
  EXPECT_EQ(holder.close(), 0);
  EXPECT_FALSE(holder.ok());
}
