#include <span>

#include "core/embedded.h"
#include "core/json_input.h"
#include "core/json_text.h"
#include "core/text.h"
#include "core/token.h"
#include "host/host.h"
#include "platform/gtk/state.h"

namespace quenlow {
std::span<const EmbeddedFile> gtk_bridge_scripts();
}

namespace quenlow::platform::gtk {

namespace {

// The pending answer to one script message. The page gets exactly one reply; the WebKit
// objects are only touched (and released) on the main thread.
class ReplySlot {
 public:
  ReplySlot(std::shared_ptr<MainQueue> queue, WebKitScriptMessageReply* reply, JSCContext* context)
      : queue_(std::move(queue)),
        reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;
  ~ReplySlot() {
    auto release = [reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    if (queue_->on_main())
      release();
    else
      queue_->post(release);  // dropped (and leaked) only once the loop has ended
  }

  // Main thread.
  void send(const std::string& text) {
    if (sent_.exchange(true)) return;
    GBytesPtr bytes(g_bytes_new_static(text.data(), text.size()));
    auto value = adopt(jsc_value_new_string_from_bytes(context_, bytes.get()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

  // On the thread that answers: the text is made ready to send there, so the main thread only
  // hands it over.
  static void answer(const std::shared_ptr<ReplySlot>& slot, bool ok, const Json& value) {
    std::string text = sendable(reply_text(ok, value));
    if (slot->queue_->on_main())
      slot->send(text);
    else
      slot->queue_->post([slot, text = std::move(text)] { slot->send(text); });
  }

 private:
  std::shared_ptr<MainQueue> queue_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> sent_{false};
  static constexpr std::size_t kLongAnswer = 64 * 1024;

  // The engine holds a text with any character beyond ASCII at two bytes a character, and
  // converts and copies all of it on the way to the page: a long answer that is mostly ASCII
  // (most are) reaches the page in far less time with those few written as escapes.
  static std::string sendable(std::string text) {
    std::size_t beyond = text.size() >= kLongAnswer ? text::count_beyond_ascii(text) : 0;
    if (beyond > 0 && beyond <= text.size() / 8) return text::ascii_json(text);
    return text;
  }
};

}  // namespace

std::string bridge_script(const char* name) {
  for (const auto& f : gtk_bridge_scripts())
    if (f.key == name) return std::string(reinterpret_cast<const char*>(f.data), f.size);
  return {};
}

// A fresh secret per process: only the pages we loaded hold it.
std::string bridge_token() {
  try {
    return token::random_hex(16);
  } catch (const std::exception&) {
    // No randomness: refuse every call rather than accept a guessable token.
    log::line("[ipc] no random source for the bridge token");
    return {};
  }
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<Window*>(data);
  w->impl->handle_message(*w, value, reply);
  return TRUE;
}

}  // namespace quenlow::platform::gtk

namespace quenlow::platform {

using namespace gtk;

void GtkPlatform::Impl::handle_message(Window& w, JSCValue* value,
                                       WebKitScriptMessageReply* reply) {
  auto slot = std::make_shared<ReplySlot>(queue, reply, jsc_value_get_context(value));
  auto refuse = [&slot](const std::string& why) {
    ReplySlot::answer(slot, false, Json("bridge: " + why));
  };

  // The call is the JSON text of {cmd, args, token}.
  // A call nested deeper than the reader allows is refused here, before anything copies it.
  Json message;
  if (jsc_value_is_string(value)) {
    GChars text(jsc_value_to_string(value));
    if (text) {
      auto read = json_input::read(text.get());
      if (!read.ok()) return refuse("malformed message");
      message = std::move(read).value();
    }
  }
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string())
    return refuse("malformed message");
  const Json token_field = message.value("token", Json());
  if (!token_field.is_string() ||
      !::quenlow::token::same_secret(token_field.get<std::string>(), token))
    return refuse("call from outside the interface refused");
  std::string cmd = message["cmd"].get<std::string>();
  Json args = message.value("args", Json::object());
  if (args.is_null()) args = Json::object();
  if (!host) return refuse("no host");
  try {
    host->invoke(w.label, cmd, args, [slot](bool ok, Json v) { ReplySlot::answer(slot, ok, v); });
  } catch (const std::exception& e) {
    ReplySlot::answer(slot, false, Json(std::string("Command ") + cmd + " failed: " + e.what()));
  }
}

}  // namespace quenlow::platform
