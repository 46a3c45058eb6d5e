# Loads one address in a WebKitGTK view and prints the page title once it starts with RESULT.
import sys, gi
gi.require_version('WebKit2', '4.1'); gi.require_version('Gtk', '3.0')
from gi.repository import WebKit2, Gtk, GLib
w = Gtk.Window(); v = WebKit2.WebView(); w.add(v); w.show_all()
def on_title(view, _):
    t = view.get_title() or ""
    if t.startswith("RESULT "):
        print("WEBKITGTK", t[7:]); Gtk.main_quit()
v.connect("notify::title", on_title)
GLib.timeout_add_seconds(60, lambda: (print("TIMEOUT"), Gtk.main_quit()))
v.load_uri(sys.argv[1]); Gtk.main()
