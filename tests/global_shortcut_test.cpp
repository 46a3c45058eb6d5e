// Accelerator texts as the interface writes them, read into key combinations, and the same
// keys as the X server names them.
#include <gtest/gtest.h>

#include "platform/api/global_shortcut.h"
#include "platform/gtk/global_shortcut.h"

namespace {

using quenlow::platform::parse_accelerator;
using quenlow::platform::x11_keysym_name;

// One input text with its three expected forms. The keysym belongs to the key alone, so modifiers
// never appear in it.
struct Case {
  const char* text;
  const char* canonical;
  const char* display;
  const char* keysym;
};

class Accelerators : public ::testing::TestWithParam<Case> {};

// ASSERT_TRUE ends the row on a failed parse, so value() is read only from a parsed result.
TEST_P(Accelerators, ReadAndTranslated) {
  const Case& c = GetParam();
  auto parsed = parse_accelerator(c.text);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value().canonical(), c.canonical);
  EXPECT_EQ(parsed.value().display(), c.display);
  EXPECT_EQ(x11_keysym_name(parsed.value().key), c.keysym);
}

// The rows also fix the output order: Shift+Alt+CommandOrControl+Enter comes out as
// Control+Alt+Shift+Enter, whatever order the modifiers were typed in. Case does not matter on
// input, as ctrl+alt+delete shows, and a letter key such as K becomes the lower-case keysym "k".
INSTANTIATE_TEST_SUITE_P(
    Texts, Accelerators,
    ::testing::Values(
        // "CommandOrControl" is the Control key here: both spellings hold the same keys.
        Case{"CommandOrControl+Shift+K", "Control+Shift+K", "Ctrl+Shift+K", "k"},
        Case{"Control+Shift+K", "Control+Shift+K", "Ctrl+Shift+K", "k"},
        Case{"CmdOrCtrl+Alt+Space", "Control+Alt+Space", "Ctrl+Alt+Space", "space"},
        Case{"Shift+Alt+CommandOrControl+Enter", "Control+Alt+Shift+Enter", "Ctrl+Alt+Shift+Enter",
             "Return"},
        Case{"Super+F5", "Super+F5", "Super+F5", "F5"},
        Case{"CommandOrControl+`", "Control+`", "Ctrl+`", "grave"},
        Case{"CommandOrControl+/", "Control+/", "Ctrl+/", "slash"},
        Case{"CommandOrControl+[", "Control+[", "Ctrl+[", "bracketleft"},
        Case{"CommandOrControl+\\", "Control+\\", "Ctrl+\\", "backslash"},
        Case{"Control+Up", "Control+Up", "Ctrl+Up", "Up"},
        Case{"Alt+Backspace", "Alt+Backspace", "Alt+Backspace", "BackSpace"},
        Case{"ctrl+alt+delete", "Control+Alt+Delete", "Ctrl+Alt+Delete", "Delete"},
        Case{"CommandOrControl+7", "Control+7", "Ctrl+7", "7"}));

// Each message quotes the whole input and then names the part at fault. A text ending in "+" and
// an empty text both count as having no key. Function keys have an upper bound: F5 is accepted
// above, F25 is refused here. This plain TEST is listed under Accelerators, while the rows above
// carry the prefix Texts/, which matters when filtering.
TEST(Accelerators, UnknownPartsAreRefusedByName) {
  struct Bad {
    const char* text;
    const char* message;
  };
  for (const Bad& b : {
           Bad{"Hyper+K", "Invalid shortcut \"Hyper+K\": unknown modifier \"Hyper\""},
           Bad{"CommandOrControl+Numpad1",
               "Invalid shortcut \"CommandOrControl+Numpad1\": unknown key \"Numpad1\""},
           Bad{"CommandOrControl+", "Invalid shortcut \"CommandOrControl+\": no key"},
           Bad{"", "Invalid shortcut \"\": no key"},
           Bad{"Control+F25", "Invalid shortcut \"Control+F25\": unknown key \"F25\""},
       }) {
    auto parsed = parse_accelerator(b.text);
    ASSERT_FALSE(parsed.ok()) << b.text;
    EXPECT_EQ(parsed.error(), b.message);
  }
}

}  // namespace
