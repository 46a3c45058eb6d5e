/*
 * Checks how a host answers commands, how its background threads cope with jobs that wait for one
 * another, and how text is quoted. The dispatcher tests build a fixture, register handlers under a
 * name, send calls by that name and compare the value or error that comes back. Handlers report
 * what they saw, such as their thread or the arguments they read, through the returned JSON. Error
 * texts are compared whole, so a change of wording breaks these tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/args.h"
#include "core/quote.h"
#include "core/runtime.h"
#include "host/host.h"
#include "support/testing.h"

using namespace quenlow;

namespace {

// One row of the table in ArgumentErrors. The name only labels a failed check, while expected also
// selects whether the call must succeed.
struct ArgCase {
  const char* name;
  Json args;
  std::string expected;  // "" = accepted
};

// A command that reads one argument of each kind, so each reader's refusal is seen whole.
Outcome read_all(const Args& a) {
  Json out = Json::object();
  // Arguments are read in this order and the first refusal leaves the function at once, so a call
  // with several bad arguments reports only the earliest.
  out["text"] = a.text("name");
  out["port"] = a.port("port");
  const ByteArg arg = a.bytes("bytes");
  const auto bytes = arg.span();
  out["bytes"] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  auto keys = a.opt_text("keys");
  out["keys"] = keys ? Json(*keys) : Json(nullptr);
  return done(out);
}

// A view of a ByteArg temporary would dangle at the end of its statement; only a kept ByteArg
// hands one out.
template <class T>
concept Viewable = requires {
  std::declval<T>().span();
};
// The const rvalue is checked separately because a plain const& overload would accept it, even
// with the non-const rvalue ruled out.
static_assert(Viewable<const ByteArg&> && !Viewable<ByteArg&&> && !Viewable<const ByteArg&&>);
static_assert(std::is_convertible_v<const ByteArg&, std::span<const std::uint8_t>>);
// is_convertible tests a non-reference source type as an rvalue, so this covers passing a
// temporary straight to a span parameter, while the line above covers a kept object.
static_assert(!std::is_convertible_v<ByteArg, std::span<const std::uint8_t>>);

}  // namespace

TEST(Dispatcher, ArgumentErrors) {
  // Leaves out the optional keys argument, and its bytes 0 and 255 are the two ends of the u8
  // range.
  const Json good = {{"name", "x"}, {"port", 7711}, {"bytes", {0, 255}}};
  // Each refused row breaks one argument and keeps those read before it valid, so the error can
  // only name the broken one. For example, 70000 is above the u16 limit of 65535, and in {1, 256}
  // the message names 256, not the valid 1.
  std::vector<ArgCase> cases = {
      {"accepted", good, ""},
      {"missing text",
       {{"port", 1}, {"bytes", Json::array()}},
       "invalid args `name` for command `probe`: command probe missing required key name"},
      {"null text",
       {{"name", nullptr}, {"port", 1}, {"bytes", Json::array()}},
       "invalid args `name` for command `probe`: invalid type: null, expected a string"},
      {"port too big",
       {{"name", "x"}, {"port", 70000}, {"bytes", Json::array()}},
       "invalid args `port` for command `probe`: invalid value: integer `70000`, expected u16"},
      {"negative port",
       {{"name", "x"}, {"port", -1}, {"bytes", Json::array()}},
       "invalid args `port` for command `probe`: invalid value: integer `-1`, expected u16"},
      {"port as text",
       {{"name", "x"}, {"port", "80"}, {"bytes", Json::array()}},
       "invalid args `port` for command `probe`: invalid type: string \"80\", expected u16"},
      {"fractional port",
       {{"name", "x"}, {"port", 1.5}, {"bytes", Json::array()}},
       "invalid args `port` for command `probe`: invalid type: floating point `1.5`, expected u16"},
      {"bytes as base64",
       {{"name", "x"}, {"port", 0}, {"bytes", "AAEC"}},
       "invalid args `bytes` for command `probe`: invalid type: string \"AAEC\", expected a "
       "sequence"},
      {"byte over 255",
       {{"name", "x"}, {"port", 0}, {"bytes", {1, 256}}},
       "invalid args `bytes` for command `probe`: invalid value: integer `256`, expected u8"},
      {"optional of wrong kind",
       {{"name", "x"}, {"port", 0}, {"bytes", Json::array()}, {"keys", 3}},
       "invalid args `keys` for command `probe`: invalid type: integer `3`, expected a string"},
  };
  test::HostFixture fx;
  std::atomic<int> ran{0};
  fx.host().commands().add("probe", Runs::Main, [&](const Args& a, CallContext&) {
    auto out = read_all(a);
    // Reached only when every reader has returned; a refusal inside read_all skips it, so the
    // count stays equal to the accepted rows.
    ++ran;
    return out;
  });
  int accepted = 0;
  for (const auto& c : cases) {
    auto out = fx.call("probe", c.args);
    if (c.expected.empty()) {
      ASSERT_TRUE(out.ok()) << c.name;
      ++accepted;
    } else {
      ASSERT_FALSE(out.ok()) << c.name;
      // An argument error is a bare JSON string, unlike the code and message record that
      // fail_record produces.
      EXPECT_EQ(out.error(), Json(c.expected)) << c.name;
    }
  }
  EXPECT_EQ(ran.load(), accepted) << "a refused call must not run the command";
}

TEST(Dispatcher, OptionalTextAbsentOrNullIsNone) {
  test::HostFixture fx;
  fx.host().commands().add("opt", Runs::Main, [](const Args& a, CallContext&) {
    auto k = a.opt_text("keys");
    // The marker text makes an empty optional visible in the answer, so an absent key and an
    // explicit null can be seen to give the same result.
    return done(k ? Json(*k) : Json("none"));
  });
  EXPECT_EQ(fx.call("opt", Json::object()).value(), "none");
  EXPECT_EQ(fx.call("opt", {{"keys", nullptr}}).value(), "none");
  EXPECT_EQ(fx.call("opt", {{"keys", "Ctrl+K"}}).value(), "Ctrl+K");
}

TEST(Dispatcher, UnknownAndCaseSensitiveNames) {
  test::HostFixture fx;
  fx.host().commands().add("trigger_capture_command", Runs::Main,
                           [](const Args&, CallContext&) { return done(); });
  EXPECT_TRUE(fx.call("trigger_capture_command").ok());
  auto out = fx.call("Trigger_Capture_Command");
  ASSERT_FALSE(out.ok());
  // The error repeats the name as the caller spelled it, not the registered spelling.
  EXPECT_EQ(out.error(), "Command Trigger_Capture_Command not found");
}

TEST(Dispatcher, MainCommandsRunOnMainThreadAsyncOnesElsewhere) {
  test::HostFixture fx;
  fx.host().commands().add("m", Runs::Main, [&](const Args&, CallContext& ctx) {
    // The handler itself reports its thread, since the caller cannot see where it ran.
    return done(ctx.host.platform().loop().is_main_thread());
  });
  fx.host().commands().add("a", Runs::Async, [&](const Args&, CallContext& ctx) {
    return done(ctx.host.platform().loop().is_main_thread());
  });
  EXPECT_EQ(fx.call("m").value(), true);
  EXPECT_EQ(fx.call("a").value(), false);
}

// An asynchronous command's quick try answers on the main thread; what it declines, and
// every call behind one that is still underway on the runtime, takes the usual way.
TEST(Dispatcher, QuickTryAnswersUnlessDeclinedOrBehindAnUnansweredCall) {
  test::HostFixture fx;
  std::promise<void> gate;
  // A shared future can be copied into the handler, which may wait on it in more than one call.
  std::shared_future<void> opened = gate.get_future().share();
  fx.host().commands().add(
      "q", Runs::Async,
      [opened](const Args& a, CallContext& ctx) {
        if (a.raw().contains("wait")) opened.wait();
        return done(
            Json{{"way", "runtime"}, {"onMain", ctx.host.platform().loop().is_main_thread()}});
      },
      [](const Args& a, CallContext& ctx) -> std::optional<Outcome> {
        // A waiting call must be declined here, or it would never reach the handler that blocks on
        // the gate.
        if (a.raw().contains("wait") || a.raw().contains("decline")) return std::nullopt;
        // A throw from the quick try counts as declining: the call still succeeds, answered by the
        // runtime handler.
        if (a.raw().contains("throw")) throw std::runtime_error("declined by a fault");
        return done(
            Json{{"way", "quick"}, {"onMain", ctx.host.platform().loop().is_main_thread()}});
      });
  const Json quick = {{"way", "quick"}, {"onMain", true}};
  const Json runtime = {{"way", "runtime"}, {"onMain", false}};
  EXPECT_EQ(fx.call("q").value(), quick);
  EXPECT_EQ(fx.call("q", {{"decline", true}}).value(), runtime);
  EXPECT_EQ(fx.call("q", {{"throw", true}}).value(), runtime);

  std::vector<std::future<Json>> answers;
  // Both calls are sent from one main-thread task while the gate is shut, so the first is still
  // unanswered when the second arrives. The second has no arguments and would be answered quickly
  // if it were alone.
  fx.on_main([&] {
    for (Json args : {Json{{"wait", true}}, Json::object()}) {
      // The callback shares ownership of the promise, because the answer may arrive after this
      // loop pass has ended.
      auto p = std::make_shared<std::promise<Json>>();
      answers.push_back(p->get_future());
      fx.host().invoke("main", "q", args, [p](bool, Json v) { p->set_value(std::move(v)); });
    }
  });
  // Opened only after both calls are sent; any earlier and the first might finish before the
  // second was issued, leaving nothing to overtake.
  gate.set_value();
  EXPECT_EQ(answers[0].get(), runtime);
  EXPECT_EQ(answers[1].get(), runtime) << "a call overtook an earlier one still underway";
  // With both answers in, nothing is underway and the quick way is open again.
  EXPECT_EQ(fx.call("q").value(), quick);
}

TEST(Dispatcher, ErrorRecordKeepsCodeBeforeMessage) {
  test::HostFixture fx;
  fx.host().commands().add("e", Runs::Main,
                           [](const Args&, CallContext&) { return fail_record("open_url", "No"); });
  // Comparing the dumped text makes key order count, which comparing JSON values might not.
  EXPECT_EQ(fx.call("e").error().dump(), R"({"code":"open_url","message":"No"})");
}

TEST(Dispatcher, ServiceCommandsPassTheCapabilityList) {
  // The predicate decides by window label and command name together, so the same command can be
  // allowed for one label and refused for another.
  test::HostFixture fx([](const std::string& label, const std::string& cmd) {
    return (label == "main" || label == "capture") && cmd == "plugin:sql|execute";
  });
  fx.host().services().add("plugin:sql|execute", Runs::Main,
                           [](const Args&, CallContext&) { return done(1); });
  EXPECT_EQ(fx.call("plugin:sql|execute", Json::object(), "capture").value(), 1);
  auto refused = fx.call("plugin:sql|execute", Json::object(), "other");
  EXPECT_EQ(refused.error(), "Command plugin:sql|execute not allowed by ACL");
  auto unknown = fx.call("plugin:fs|read_file", Json::object(), "main");
  // This command was never registered, yet the refusal is the capability one rather than "not
  // found", as the list is consulted first.
  EXPECT_EQ(unknown.error(), "Command plugin:fs|read_file not allowed by ACL");
}

TEST(Runtime, BlockingPoolRunsManyWaitersAtOnce) {
  // Jobs that wait for each other only finish if the pool grows past its initial size.
  constexpr int n = 64;
  // The jobs hold a reference to this counter, so each future must be collected before the test
  // returns.
  std::atomic<int> arrived{0};
  std::vector<std::future<int>> futs;
  for (int i = 0; i < n; ++i)
    futs.push_back(Runtime::shared().blocking([&arrived, i] {
      // No job returns until all 64 have arrived, so a pool that stopped at fewer threads would
      // hang the test instead of failing a check.
      ++arrived;
      while (arrived.load() < n) std::this_thread::yield();
      return i;
    }));
  for (int i = 0; i < n; ++i) EXPECT_EQ(futs[i].get(), i);
}

TEST(Runtime, PostsInABurstDoNotQueueBehindAWaitingJob) {
  // One idle thread, then two posts before it wakes: the first job waits for the second,
  // which only runs if the pool adds a thread instead of queueing it behind the first.
  ThreadPool pool(0, 4, 60000);
  std::promise<void> warm;
  pool.post([&warm] { warm.set_value(); });
  warm.get_future().wait();
  // The warm-up promise is set from inside the job, so its thread needs a moment more to finish
  // and go idle.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::promise<void> second_ran;
  auto second = second_ran.get_future().share();
  std::promise<bool> first_done;
  pool.post([second, &first_done] {
    // The wait is bounded so that a pool which queues the second job behind this one yields false
    // after five seconds instead of blocking forever.
    first_done.set_value(second.wait_for(std::chrono::seconds(5)) == std::future_status::ready);
  });
  pool.post([&second_ran] { second_ran.set_value(); });
  EXPECT_TRUE(first_done.get_future().get());
}

TEST(Quote, EscapesWhatWouldHideThePathsEnd) {
  EXPECT_EQ(quoted("/a b/c"), "\"/a b/c\"");
  // Quote, backslash and newline each become two characters, so the 7-character input gives 12
  // with the outer quotes; the spaces in the case above stay as they are.
  EXPECT_EQ(quoted("a\"b\\c\nd"), "\"a\\\"b\\\\c\\nd\"");
}
