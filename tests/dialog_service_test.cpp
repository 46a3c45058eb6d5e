/*
 * Drives the dialog commands through a host fixture whose platform takes the user's pick from a
 * queue, so no window is needed. A test queues one answer, makes one call and compares the
 * returned value; the answer has to be queued before the call that uses it. The platform's log
 * then shows in what form the request reached it.
 */
#include <gtest/gtest.h>

#include "platform/services/dialog.h"
#include "support/testing.h"

using namespace quenlow;

TEST(DialogService, AnswersPathsOrNull) {
  test::HostFixture fx;
  services::register_dialog(fx.host());
  struct Case {
    const char* name;
    const char* cmd;
    Json options;
    Json queued;  // what the user picks
    Json expected;
  };
  const Json folder = {
      {"directory", true}, {"multiple", false}, {"title", "Choose a folder for your Quenlow data"}};
  // The queue holds an array even for a single path. With `multiple` false or missing, `["/x"]`
  // comes back as the plain string `/x`; with it true the array is kept, and a null answer stays
  // null.
  std::vector<Case> cases = {
      {"one folder", "plugin:dialog|open", folder, Json::array({"/home/u/notes"}), "/home/u/notes"},
      {"cancelled", "plugin:dialog|open", folder, nullptr, nullptr},
      {"several files",
       "plugin:dialog|open",
       {{"multiple", true},
        {"filters", Json::array({{{"name", "Markdown"}, {"extensions", {"md"}}}})}},
       Json::array({"/a.md", "/b.md"}),
       Json::array({"/a.md", "/b.md"})},
      {"no options", "plugin:dialog|open", nullptr, Json::array({"/x"}), "/x"},
      {"save",
       "plugin:dialog|save",
       {{"defaultPath", "/tmp/export.md"}},
       Json::array({"/tmp/out.md"}),
       "/tmp/out.md"},
      {"save cancelled", "plugin:dialog|save", Json::object(), nullptr, nullptr},
  };
  for (const auto& c : cases) {
    fx.platform().queue_dialog_answer(c.queued);
    fx.platform().clear_log();
    Json args = Json::object();
    // A null entry leaves the key out, so that case calls the command with no `options` argument
    // at all.
    if (!c.options.is_null()) args["options"] = c.options;
    auto out = fx.call(c.cmd, args);
    ASSERT_TRUE(out.ok()) << c.name << ": " << out.error();
    EXPECT_EQ(out.value(), c.expected) << c.name;
  }

  fx.platform().queue_dialog_answer(Json::array({"/p"}));
  // Emptied so that entry 0 below belongs to the next call.
  fx.platform().clear_log();
  ASSERT_TRUE(fx.call("plugin:dialog|open", {{"options", folder}}).ok());
  Json entry = fx.platform().log().at(0);
  EXPECT_EQ(entry["call"], "dialog.open");
  EXPECT_EQ(entry["title"], "Choose a folder for your Quenlow data");
  EXPECT_EQ(entry["directory"], true);
  EXPECT_EQ(entry["thread"], "main");
}

TEST(DialogService, RefusesIllTypedOptions) {
  test::HostFixture fx;
  services::register_dialog(fx.host());
  auto out = fx.call("plugin:dialog|open", {{"options", {{"directory", "yes"}}}});
  ASSERT_FALSE(out.ok());
  // `rfind` with position 0 gives 0 only when the message begins with this text; what follows it
  // is left open.
  EXPECT_EQ(out.error().get<std::string>().rfind(
                "invalid args `options` for command `plugin:dialog|open`: invalid type", 0),
            0u)
      << out.error();
}
