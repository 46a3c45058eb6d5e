#include "platform/gtk/state.h"

#include <glib-unix.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "core/files.h"

namespace quenlow::platform::gtk {

namespace {

class GtkMainLoop final : public MainLoop {
 public:
  explicit GtkMainLoop(GtkPlatform::Impl& d) : d_(d) {}
  bool is_main_thread() const override { return d_.on_main(); }
  void post_to_main(std::function<void()> fn) override { d_.queue->post(std::move(fn)); }
  int run(std::function<void()> on_ready) override;
  void exit(int status) override;
  void restart() override;
  void on_reopen(std::function<void()> handler) override;

 private:
  GtkPlatform::Impl& d_;
};

}  // namespace

namespace {

void on_activate(GApplication* app, gpointer data) {
  auto* impl = static_cast<GtkPlatform::Impl*>(data);
  if (impl->activated) {
    // A second launch (or the launcher) activates the running instance.
    if (impl->reopen_handler) impl->reopen_handler();
    return;
  }
  impl->activated = true;
  // The application lives on with every window hidden (tray); only exit() ends it.
  g_application_hold(app);
  bool quit;
  {
    std::lock_guard lock(impl->m);
    quit = impl->exit_requested;
  }
  if (quit) {
    g_application_quit(app);
    return;
  }
  auto ready = std::move(impl->on_ready);
  try {
    if (ready) ready();
  } catch (const std::exception& e) {
    log::line(std::string("[app] setup failed: ") + e.what());
    impl->self.loop().exit(1);
  }
}

// Addresses handed to the application: at a launch with an address (which sets the
// application up first), or passed on by a later launch.
void on_open(GApplication* app, GFile** files, gint count, const gchar*, gpointer data) {
  auto* impl = static_cast<GtkPlatform::Impl*>(data);
  if (!impl->activated) on_activate(app, impl);
  std::vector<std::string> urls;
  for (gint i = 0; i < count; ++i) {
    GChars uri(g_file_get_uri(files[i]));
    if (uri) urls.emplace_back(uri.get());
  }
  if (!urls.empty() && impl->open_handler) impl->open_handler(urls);
}

gboolean on_terminate_signal(gpointer data) {
  static_cast<GtkPlatform*>(data)->loop().exit(0);
  return G_SOURCE_CONTINUE;
}
}  // namespace

int GtkMainLoop::run(std::function<void()> on_ready) {
  GtkPlatform::Impl& d = d_;
  d.queue->set_main(std::this_thread::get_id());
  d.running = true;
  d.on_ready = std::move(on_ready);

  GApplicationFlags flags =
      d.options.single_instance ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
  flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_HANDLES_OPEN);
  d.app = adopt(gtk_application_new(d.app_id.empty() ? nullptr : d.app_id.c_str(), flags));
  if (d.app_id.empty())
    log::line("[app] the identifier is no application id; running without single instance");
  g_signal_connect(d.app.get(), "activate", G_CALLBACK(on_activate), &d);
  g_signal_connect(d.app.get(), "open", G_CALLBACK(on_open), &d);

  // The system's termination request ends the loop cleanly, so web data is flushed.
  guint term = g_unix_signal_add(SIGTERM, on_terminate_signal, &d.self);
  guint intr = g_unix_signal_add(SIGINT, on_terminate_signal, &d.self);

  // GApplication sees the program name and the addresses among our arguments (a deep link
  // the desktop launches us with); it hands them to the instance that runs.
  std::string program = d.command_line.empty() ? std::string("quenlow") : d.command_line.front();
  std::vector<std::string> addresses;
  for (std::size_t i = 1; i < d.command_line.size(); ++i)
    if (GChars scheme{g_uri_parse_scheme(d.command_line[i].c_str())})
      addresses.push_back(d.command_line[i]);
  std::vector<char*> argv{program.data()};
  for (auto& a : addresses) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc =
      g_application_run(G_APPLICATION(d.app.get()), static_cast<int>(argv.size() - 1), argv.data());

  g_source_remove(term);
  g_source_remove(intr);
  if (!d.activated && g_application_get_is_registered(G_APPLICATION(d.app.get())) &&
      g_application_get_is_remote(G_APPLICATION(d.app.get())))
    log::line("[app] another instance is running; it was asked to come forward");

  // Windows go while GTK is still ours; work posted from now on is dropped.
  std::map<std::string, std::shared_ptr<Window>> windows;
  {
    std::lock_guard lock(d.m);
    windows.swap(d.windows);
  }
  windows.clear();
  d.indicator.reset();
  d.tray_items.clear();
  d.tray_menu.reset();
  d.notifications.clear();
  if (notify_is_initted()) notify_uninit();
  d.running = false;
  d.queue->close();
  d.context.reset();
  d.app.reset();

  int status;
  bool restart;
  {
    std::lock_guard lock(d.m);
    status = d.exit_requested ? d.exit_status : rc;
    restart = d.restart_requested;
  }
  if (restart) {
    std::vector<std::string> args =
        d.command_line.empty() ? std::vector<std::string>{program} : d.command_line;
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    // The file read at start-up: after an update's rename, /proc/self/exe names the old,
    // deleted file.
    const std::string& self = files::self_executable();
    execv(self.empty() ? "/proc/self/exe" : self.c_str(), cargs.data());
    log::line(std::string("[process] restart failed: ") + std::strerror(errno));
  }
  return status;
}

void GtkMainLoop::exit(int status) {
  {
    std::lock_guard lock(d_.m);
    d_.exit_status = status;
    d_.exit_requested = true;
  }
  GtkPlatform::Impl* d = &d_;
  run_on_main([d] {
    if (d->app) g_application_quit(G_APPLICATION(d->app.get()));
  });
}

void GtkMainLoop::restart() {
  {
    std::lock_guard lock(d_.m);
    d_.restart_requested = true;
  }
  exit(0);
}

void GtkMainLoop::on_reopen(std::function<void()> handler) {
  d_.reopen_handler = std::move(handler);
}

std::unique_ptr<MainLoop> make_main_loop(GtkPlatform::Impl& d) {
  return std::make_unique<GtkMainLoop>(d);
}

}  // namespace quenlow::platform::gtk
