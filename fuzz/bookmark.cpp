// Bookmark records (file references kept in the workspace): decoding is strict, and a record it
// accepts encodes to the same bytes.
#include "file_refs/internal.h"
#include "fuzz/fuzz.h"

using namespace quenlow;
namespace fr = quenlow::file_refs;

// An input is decoded as a record, and if it is accepted, encoding that record must give the input
// back byte for byte. Two different byte strings that decoded to one record would therefore stop
// the run on at least one of them. A refused input ends quietly.
std::vector<std::string> quenlow::fuzz::seeds() {
  auto text = [](const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); };
  auto valid =
      fr::encode_record({"/home/u/a b/Doc.PDF", 64769, 1234567, 1700000000, 5, 42, "Doc.PDF"});
  auto cut = valid;
  // Dropping the last three bytes ends this seed inside the record; the seed with a NUL appended
  // is the opposite case, one byte too many.
  cut.resize(cut.size() - 3);
  return {text(valid),
          text(fr::encode_record({"/tmp/a.txt", 1, 2, 0, 0, 5, "a.txt"})),
          text(cut),
          text(valid) + std::string(1, '\0'),
          "ABC",
          text(fr::encode_record({"a.txt", 1, 2, 0, 0, 5, "a.txt"})),
          text(fr::encode_record({"/tmp/a.txt", 1, 2, 0, 0, 5, "b.txt"})),
          std::string("QBMK\x01\xff\xff", 7)};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  auto record = fr::decode_record(bytes);
  if (!record.ok()) return 0;
  fuzz::expect(fr::encode_record(record.value()) == bytes,
               "an accepted record encodes to other bytes");
  return 0;
}
