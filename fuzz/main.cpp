// Linked into every fuzz target: with QUENLOW_FUZZ_SEEDS set to a folder, the target writes its
// seeds there (the cases its reader's tests use, one file each) and ends; the fuzzer grows the
// corpus from them.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = std::getenv("QUENLOW_FUZZ_SEEDS");
  if (!folder) return 0;
  std::filesystem::create_directories(folder);
  const auto cases = quenlow::fuzz::seeds();
  for (std::size_t i = 0; i < cases.size(); ++i)
    std::ofstream(std::filesystem::path(folder) / ("seed-" + std::to_string(i)), std::ios::binary)
        << cases[i];
  std::exit(0);
}
