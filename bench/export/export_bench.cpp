// Prints the cost of the Markdown export's disk side for 10,000 memos using 1,000 pool images
// (100 KiB each): the first commit (every file and image new), the scan that a second export
// starts with, and the second commit (files rewritten, images found in place), with the peak
// memory of the process. Run: build/bench/export_bench
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "exports/exports.h"
#include "images/images.h"
#include "workspace/config.h"

using namespace quenlow;
namespace fs = std::filesystem;
using namespace quenlow::bench;

int main() {
  constexpr int kMemos = 10'000, kImages = 1'000;
  const fs::path home = make_temp(), ws = make_temp(), out = make_temp();
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  workspace::init("com.quenlow.bench");
  workspace::DataSourceConfig c;
  c.active_path = ws.string();
  if (!workspace::write_config(c)) return 1;

  std::mt19937_64 gen(7);
  std::vector<exports::ExportImage> images;
  for (int i = 0; i < kImages; ++i) {
    std::vector<std::uint8_t> bytes(100 * 1024);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
    auto put = images::image_put_plain(bytes, "png");
    if (!put) return 1;
    images.push_back({put.value().hash, "png", "attachments/" + put.value().hash + ".png"});
  }
  std::vector<exports::ExportFile> files;
  for (int i = 0; i < kMemos; ++i) {
    std::string text = "---\nquenlow-id: memo-" + std::to_string(i) + "\nname: Memo " +
                       std::to_string(i) + "\n---\n";
    text += "# Memo " + std::to_string(i) + "\n\n" + std::string(800, 'x') + "\n";
    files.push_back({"memo-" + std::to_string(i) + ".md", std::move(text)});
  }
  const exports::ExportFolder folder{out, true};
  const long before = peak_rss_kib();

  auto t0 = Clock::now();
  auto first = exports::commit(folder, files, images, images::read_export_bytes);
  const double first_ms = ms_since(t0);
  t0 = Clock::now();
  auto scan = exports::scan_folder(folder);
  const double scan_ms = ms_since(t0);
  t0 = Clock::now();
  auto second = exports::commit(folder, files, images, images::read_export_bytes);
  const double second_ms = ms_since(t0);
  if (!first || !scan || !second) {
    std::fprintf(stderr, "export failed\n");
    return 1;
  }
  std::printf("first commit   %d files, %zu images copied: %.0f ms\n", kMemos,
              first.value().images_copied, first_ms);
  std::printf("scan           %zu files: %.0f ms\n", scan.value().size(), scan_ms);
  std::printf("second commit  images in place: %.0f ms\n", second_ms);
  std::printf("peak memory    %ld KiB (%ld KiB before the export)\n", peak_rss_kib(), before);
  fs::remove_all(home);
  fs::remove_all(ws);
  fs::remove_all(out);
  return 0;
}
