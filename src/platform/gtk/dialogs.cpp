/*
 * Shows native file choosers and returns the chosen paths. A request made on the main thread runs
 * the dialog directly; one from another thread is posted to the main queue and answered through a
 * future. run_dialog translates the request into chooser settings, then blocks in a nested loop
 * until the user answers.
 */
#include "platform/gtk/state.h"

#include <filesystem>
#include <future>

namespace quenlow::platform::gtk {

namespace {

// "*.[pP][dD][fF]": file choosers match patterns case-sensitively.
std::string any_case_pattern(std::string ext) {
  while (!ext.empty() && (ext.front() == '.' || ext.front() == '*')) ext.erase(ext.begin());
  // An extension made only of dots and stars, such as "*" or ".*", means any file.
  if (ext.empty()) return "*";
  std::string out = "*.";
  for (char c : ext) {
    if (g_ascii_isalpha(c)) {
      out.push_back('[');
      out.push_back(g_ascii_tolower(c));
      out.push_back(g_ascii_toupper(c));
      out.push_back(']');
    } else if (c == '[' || c == ']' || c == '*' || c == '?' || c == '\\') {
      // Characters special to patterns become "?", which matches any single character: "a]b" gives
      // "*.[aA]?[bB]".
      out.push_back('?');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

}  // namespace quenlow::platform::gtk

namespace quenlow::platform {

using namespace gtk;
namespace fs = std::filesystem;

GtkWindow* GtkPlatform::Impl::dialog_parent() const {
  // The lock covers only the search of the window map. A visible "main" window is preferred, then
  // the first visible one in label order.
  std::lock_guard lock(m);
  auto it = windows.find("main");
  if (it != windows.end() && it->second->visible) return it->second->gtk_window();
  for (const auto& [_, w] : windows)
    if (w->visible) return w->gtk_window();
  return nullptr;
}

std::optional<std::vector<std::string>> GtkPlatform::Impl::run_dialog(const DialogRequest& req) {
  // A folder request wins when both directory and save are set.
  GtkFileChooserAction action = req.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                : req.save    ? GTK_FILE_CHOOSER_ACTION_SAVE
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
  auto dialog = adopt(gtk_file_chooser_native_new(req.title.empty() ? nullptr : req.title.c_str(),
                                                  dialog_parent(), action, nullptr, nullptr));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  // A save names a single target, so multiple is ignored there.
  gtk_file_chooser_set_select_multiple(chooser, req.multiple && !req.save);
  if (req.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (const auto& [name, extensions] : req.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    for (const auto& ext : extensions)
      gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  if (req.default_path && !req.default_path->empty()) {
    // With an error code the file checks return false instead of throwing, so an unreadable path
    // falls through to the next case.
    std::error_code ec;
    fs::path p(*req.default_path);
    if (fs::is_directory(p, ec)) {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else if (req.save) {
      if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec))
        gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      // The file need not exist yet: "/tmp/report.pdf" opens /tmp with report.pdf filled in as the
      // name.
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    } else if (fs::exists(p, ec)) {
      gtk_file_chooser_set_filename(chooser, p.c_str());
    } else if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec)) {
      gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
    }
  }
  gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get()));
  // nullopt means cancelled or closed, which callers can tell from a list of paths.
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  std::vector<std::string> out;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* f = files; f; f = f->next) out.emplace_back(static_cast<const char*>(f->data));
  // The list and its strings belong to us, so both are freed after copying.
  g_slist_free_full(files, g_free);
  return out;
}

}  // namespace quenlow::platform

namespace quenlow::platform::gtk {

namespace {

class GtkDialogs final : public Dialogs {
 public:
  explicit GtkDialogs(GtkPlatform::Impl& d) : d_(d) {}
  std::optional<std::vector<std::string>> choose_files(const DialogRequest& req) override;

 private:
  GtkPlatform::Impl& d_;
};

}  // namespace

std::optional<std::vector<std::string>> GtkDialogs::choose_files(const DialogRequest& req) {
  // Waiting here on the main thread would block the very loop that has to run the dialog.
  if (d_.on_main()) return d_.run_dialog(req);
  // From a worker: the dialog runs on the main thread and this caller waits for its answer.
  auto answer = std::make_shared<std::promise<std::optional<std::vector<std::string>>>>();
  auto result = answer->get_future();
  GtkPlatform::Impl* d = &d_;
  d_.queue->post([d, req, answer] { answer->set_value(d->run_dialog(req)); });
  if (!d_.running) return std::nullopt;
  try {
    return result.get();
  } catch (const std::future_error&) {
    return std::nullopt;  // the loop ended before the dialog could run
  }
}

std::unique_ptr<Dialogs> make_dialogs(GtkPlatform::Impl& d) {
  return std::make_unique<GtkDialogs>(d);
}

}  // namespace quenlow::platform::gtk
