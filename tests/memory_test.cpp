// Freed memory goes back to the system once the process is quiet: what a long answer took
// (many small blocks, freed among a few that stay) is otherwise kept by the allocator.
#include "core/memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

long resident_mb() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

TEST(Memory, WhatALongAnswerFreedIsHandedBackAfterAQuietMoment) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's allocator keeps freed blocks in quarantine; glibc's trim is "
                  "not in play";
#endif
  const long before = resident_mb();
  std::vector<std::unique_ptr<char[]>> kept;
  // A worker thread, as the task pool's: its blocks live in an arena of their own.
  std::thread([&] {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 300'000; ++i) {
      blocks.emplace_back(new char[400]);
      std::memset(blocks.back().get(), 1, 400);
    }
    // A few blocks outlive the answer, spread among the others as long-lived records are:
    // no stretch of the arena is wholly free, so it never shrinks by itself.
    for (std::size_t i = 0; i < blocks.size(); i += 64) kept.push_back(std::move(blocks[i]));
    blocks.clear();
  }).join();
  std::this_thread::sleep_for(300ms);
  ASSERT_GT(resident_mb() - before, 80) << "the allocator already gave the blocks back";

  quenlow::memory::release_when_quiet(100ms);
  bool released = false;
  for (int i = 0; i < 100 && !released; ++i) {
    std::this_thread::sleep_for(100ms);
    released = resident_mb() - before < 30;
  }
  EXPECT_TRUE(released) << resident_mb() - before << " MB still resident";
}

}  // namespace
