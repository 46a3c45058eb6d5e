// The command-argument readers: Args over a JSON object (every reader, every key), and the byte
// path's call (query cmd, key, args text, size, and the body). A bad argument is an ArgError,
// nothing else.
#include "core/args.h"
#include "core/json_input.h"
#include "fuzz/fuzz.h"
#include "platform/byte_call.h"

using namespace quenlow;

namespace {

// An input is cut at \x01 into arguments text, key, size and body. The arguments text is read
// twice: directly as JSON, and by read_byte_call together with the other three parts. Whichever
// way yields an object, read_every_argument runs the Args readers over it under fixed keys, so a
// reader also meets absent keys and values of the wrong type. An ArgError is swallowed there,
// while any other exception escapes and ends the run.
void read_every_argument(const Json& object) {
  if (!object.is_object()) return;
  Args a("fuzz", object);
  const char* keys[] = {"name", "port", "bytes", "flag", "keys", "items", "value", ""};
  for (const char* key : keys) {
    // The catch sits inside each attempt, so a reader that refuses a key does not keep the later
    // readers from trying the same key.
    auto attempt = [](auto read) {
      try {
        read();
      } catch (const ArgError&) {
      }
    };
    attempt([&] { (void)a.text(key); });
    attempt([&] { (void)a.opt_text(key); });
    attempt([&] { (void)a.port(key); });
    attempt([&] {
      const ByteArg bytes = a.bytes(key);
      (void)bytes.span();
    });
    attempt([&] { (void)a.boolean(key); });
    attempt([&] { (void)a.any(key); });
    attempt([&] {
      (void)a.array<std::string>(
          key, [](const Json& el) { return field::text(field::object(el), "path"); });
    });
    attempt([&] {
      (void)a.array<std::optional<std::string>>(
          key, [](const Json& el) { return field::opt_text(el, "name"); });
    });
  }
}

}  // namespace

std::vector<std::string> quenlow::fuzz::seeds() {
  // The separator is a string of its own because a hex escape takes every hex digit after it: in
  // "\x01bytes" the b would become part of the escape.
  const std::string s(1, '\x01');
  return {R"({"name":"x","port":8080,"bytes":[1,2,255],"keys":"a"})",
          R"({"name":5,"port":70000,"bytes":[256],"flag":"yes"})",
          R"({"items":[{"path":"/a"},{"path":3}],"value":null})",
          R"({"ext":"png"})" + s + "bytes" + s + "3" + s + "abc",
          R"({"ext":"png"})" + s + "bytes" + s + "4" + s + "abc",
          "[1]" + s + "bytes" + s + s,
          "{}" + s + s + "99999999999999999999" + s};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // args text \x01 key \x01 size \x01 body
  auto parts = fuzz::split(fuzz::text_of(data, size), '\x01', 4);
  if (auto object = json_input::read(parts[0]); object.ok()) read_every_argument(object.value());
  // split pads its result to four parts, so parts[3] exists even when the input has no separator;
  // further \x01 bytes stay in the body.
  std::vector<std::uint8_t> body(parts[3].begin(), parts[3].end());
  auto call = platform::read_byte_call("fuzz", parts[1], parts[0], parts[2], std::move(body));
  if (call.ok()) {
    fuzz::expect(call.value().args.is_object(), "a byte call's arguments are no object");
    read_every_argument(call.value().args);
  } else {
    const int status = call.error().status;
    fuzz::expect(status == 400 || status == 413, "a byte call's fault is neither 400 nor 413");
  }
  (void)platform::size_hint(parts[2]);
  return 0;
}
