/*
 * Keeps a single tray icon in the shared state and logs what was asked of it. Creation stores the
 * spec and handler, and set_item_text edits that stored spec, so it needs a tray first. The image
 * is not drawn; its size is read from the PNG header for the log.
 */
#include "platform/headless/state.h"

#include <algorithm>
#include <cstdint>

namespace quenlow::platform::headless {

namespace {
// Width and height from a PNG's header chunk; zeros when it is no PNG.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& png) {
  static const char signature[] = "\x89PNG\r\n\x1a\n";
  // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type, 4 of
  // width and 4 of height. The size test comes first so that the later reads stay in range.
  if (png.size() < 24 || png.compare(0, 8, signature, 8) != 0 || png.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto be32 = [&png](std::size_t at) {
    std::uint32_t v = 0;
    // PNG stores numbers with the high byte first: bytes 00 00 01 00 give 256. The cast keeps a
    // byte of 0x80 or more from being sign-extended into the upper bits.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}
}  // namespace

namespace {

class HeadlessTray final : public Tray {
 public:
  HeadlessTray(HeadlessPlatform& p, State& s) : p_(p), s_(s) {}
  Status<std::string> create(const TraySpec& spec, ItemHandler on_item) override;
  Status<std::string> set_item_text(const std::string& id, const std::string& text) override;

 private:
  HeadlessPlatform& p_;
  State& s_;
};

}  // namespace

Status<std::string> HeadlessTray::create(const TraySpec& spec, ItemHandler on_item) {
  Json items = Json::array();
  for (const auto& item : spec.items) items.push_back({{"id", item.id}, {"text", item.text}});
  auto [width, height] = png_size(spec.png);
  {
    std::lock_guard lock(s_.m);
    // Tested and set under one lock, so two callers cannot both create a tray. A refused call
    // changes nothing and is not logged.
    if (s_.tray) return Err(std::string("a tray icon exists"));
    s_.tray = spec;
    s_.tray_handler = std::move(on_item);
  }
  // Logs the byte count and size rather than the image data.
  s_.record({{"call", "tray.create"},
             {"id", spec.id},
             {"items", items},
             {"imageBytes", spec.png.size()},
             {"imageWidth", width},
             {"imageHeight", height}});
  return ok();
}

Status<std::string> HeadlessTray::set_item_text(const std::string& id, const std::string& text) {
  {
    std::lock_guard lock(s_.m);
    if (!s_.tray) return Err(std::string("no tray icon"));
    auto it = std::find_if(s_.tray->items.begin(), s_.tray->items.end(),
                           [&](const TrayItem& i) { return i.id == id; });
    // An unknown id fails without a log entry; with duplicate ids the first item is the one
    // changed.
    if (it == s_.tray->items.end()) return Err("no tray item " + id);
    it->text = text;
  }
  s_.record({{"call", "tray.set_text"}, {"id", id}, {"text", text}});
  return ok();
}

std::unique_ptr<Tray> make_tray(HeadlessPlatform& p, State& s) {
  return std::make_unique<HeadlessTray>(p, s);
}

}  // namespace quenlow::platform::headless
