// Figures of the folder scans and of the search for a moved file:
//   file_refs_bench   vault scan of 10,000 notes, folder scan of 100,000 files, and the
//                     resolve of a renamed file among 10,000 siblings.
#include <cstdio>
#include <fstream>

#include "bench_support.h"
#include "file_refs/file_refs.h"

namespace fs = std::filesystem;
namespace fr = quenlow::file_refs;
using quenlow::bench::Clock;
using quenlow::bench::make_temp;
using quenlow::bench::ms_since;
using quenlow::bench::peak_rss_kib;

namespace {
// The stream is a temporary, so it is flushed and closed by the end of the statement and the file
// is complete on return. The parent folder must exist already, since opening a stream creates only
// the file.
void write(const fs::path& p, const std::string& content) {
  std::ofstream(p, std::ios::binary) << content;
}
}  // namespace

int main() {
  const fs::path root = make_temp();

  // A vault of 10,000 notes of about 1.5 KB in 100 folders.
  const fs::path vault = root / "vault";
  std::string body = "---\ntags: [area/work, inbox]\n---\n";
  while (body.size() < 1500) body += "Some words with a [[Link]] and #tag in them.\n";
  for (int d = 0; d < 100; ++d) {
    fs::create_directories(vault / ("folder-" + std::to_string(d)));
    for (int i = 0; i < 100; ++i)
      write(vault / ("folder-" + std::to_string(d)) / ("Note " + std::to_string(i) + ".md"), body);
  }
  auto t0 = Clock::now();
  auto notes = fr::scan_vault(vault.string());
  const double vault_ms = ms_since(t0);
  // The rate divides by seconds: 10,000 notes in 500 ms print as 20,000 notes/s. A failed scan
  // prints zeros instead of reading a missing value.
  std::printf("vault scan: %zu notes in %.0f ms (%.0f notes/s), peak memory %ld KiB\n",
              notes ? notes.value().files.size() : 0, vault_ms,
              notes ? notes.value().files.size() / (vault_ms / 1000.0) : 0.0, peak_rss_kib());

  // A folder of 100,000 files in 1,000 folders.
  const fs::path folder = root / "files";
  for (int d = 0; d < 1000; ++d) {
    fs::create_directories(folder / ("d" + std::to_string(d)));
    for (int i = 0; i < 100; ++i)
      write(folder / ("d" + std::to_string(d)) / ("file-" + std::to_string(i) + ".pdf"), "");
  }
  // The clock is reused, so it restarts only once the 100,000 empty files are written.
  t0 = Clock::now();
  auto listed = fr::scan_folder(folder.string());
  std::printf("folder scan: %zu files in %.0f ms, peak memory %ld KiB\n",
              listed ? listed.value().files.size() : 0, ms_since(t0), peak_rss_kib());

  // A renamed file among 10,000 siblings.
  const fs::path siblings = root / "siblings";
  fs::create_directories(siblings);
  for (int i = 0; i < 10000; ++i) write(siblings / ("s-" + std::to_string(i)), "");
  write(siblings / "target.txt", "x");
  // The bookmark has to be taken while the file still has its old name; the rename after it is
  // what makes the stored path stale.
  auto bookmark = fr::create_bookmark((siblings / "target.txt").string());
  fs::rename(siblings / "target.txt", siblings / "renamed.txt");
  t0 = Clock::now();
  auto found = fr::resolve_bookmark(bookmark ? bookmark.value() : "");
  std::printf("stale resolve among 10,000 siblings: %s in %.1f ms\n", found ? "found" : "not found",
              ms_since(t0));

  // With the file gone, the same bookmark has nothing left to match, so the search cannot end
  // early on a hit.
  fs::remove(siblings / "renamed.txt");
  t0 = Clock::now();
  auto gone = fr::resolve_bookmark(bookmark ? bookmark.value() : "");
  std::printf("resolve of a deleted file (whole search): %s in %.1f ms\n",
              gone ? "found" : "unavailable", ms_since(t0));

  // Removes all three trees, about 120,000 files, after the last timing is printed.
  fs::remove_all(root);
  return 0;
}
