#include "shell/windows.h"

namespace quenlow::shell {

platform::WindowSpec capture_panel_spec() {
  platform::WindowSpec w;
  w.label = "capture";
  w.page = "index.html";
  w.title = "quenlow";
  w.width = 680;
  w.height = 200;
  w.visible = false;
  w.focus = true;
  w.center = true;
  w.resizable = false;
  w.decorations = false;
  w.transparent = true;
  w.always_on_top = true;
  w.all_workspaces = true;
  w.skip_taskbar = true;
  w.shadow = false;
  // A card and a footer: no WebGL. Painting it on the processor spares the GL context and
  // buffers, tens of megabytes kept for a panel that is hidden most of the time, and its first
  // frame after start comes sooner.
  w.accelerated = false;
  w.theme = "dark";
  // Its page starts once the main window has painted (see run_setup): started beside the
  // main page, its web process slows the frame the user waits for.
  w.load_later = true;
  return w;
}

void show_main_window(Host& host) {
  auto& p = host.platform();
  p.loop().run_on_main([&p] {
    if (!p.windows().exists("main")) return;
    // Showing also restores a minimized window.
    (void)p.windows().show("main");
    (void)p.windows().focus("main");
  });
}

}  // namespace quenlow::shell
