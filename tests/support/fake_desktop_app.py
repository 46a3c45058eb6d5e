#!/usr/bin/python3
# A desktop application for capture tests: a top-level window of a given WM_CLASS and title,
# optionally an MPRIS player on the session bus and a primary-selection owner. Extra arguments
# stay on its command line as documents (and unknown options, such as a browser's
# --remote-debugging-port, as its flags). A line "status Stopped" on stdin changes the player.
# (GTK takes --class and --name for itself, hence --wm-class.)
import argparse
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

PLAYER = "org.mpris.MediaPlayer2.Player"


class Player(dbus.service.Object):
    def __init__(self, bus, status, identity):
        super().__init__(bus, "/org/mpris/MediaPlayer2")
        self.status = status
        self.identity = identity

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface == "org.mpris.MediaPlayer2":
            return {"Identity": self.identity} if self.identity else {}
        if interface != PLAYER:
            return {}
        metadata = dbus.Dictionary({
            "mpris:trackid": dbus.ObjectPath("/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC"),
            "mpris:length": dbus.Int64(215000000),
            "mpris:artUrl": "https://i.scdn.co/image/cover",
            "xesam:title": "Never Gonna Give You Up",
            "xesam:artist": dbus.Array(["Rick Astley"], signature="s"),
            "xesam:album": "Whenever You Need Somebody",
            "xesam:albumArtist": dbus.Array(["Rick Astley"], signature="s"),
            "xesam:trackNumber": dbus.Int32(1),
            "xesam:url": "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC",
        }, signature="sv")
        return {"PlaybackStatus": self.status, "Metadata": metadata}

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--wm-class", dest="wm_class", required=True)
    p.add_argument("--title", required=True)
    p.add_argument("--mpris")
    p.add_argument("--status", default="Playing")
    p.add_argument("--identity")
    p.add_argument("--select")
    p.add_argument("documents", nargs="*")
    a, _flags = p.parse_known_args()

    DBusGMainLoop(set_as_default=True)
    player = None
    if a.mpris:
        bus = dbus.SessionBus()
        name = dbus.service.BusName("org.mpris.MediaPlayer2." + a.mpris, bus)  # noqa: F841
        player = Player(bus, a.status, a.identity)

    win = Gtk.Window(title=a.title)
    win.set_wmclass(a.wm_class.lower(), a.wm_class)
    win.set_default_size(320, 200)
    entry = Gtk.Entry()
    win.add(entry)
    win.connect("destroy", Gtk.main_quit)
    win.show_all()
    if a.select:
        entry.set_text(a.select)
        Gtk.Clipboard.get(Gdk.SELECTION_PRIMARY).set_text(a.select, -1)

    def on_input(source, _cond):
        line = source.readline()
        if not line:
            Gtk.main_quit()
            return False
        parts = line.split()
        if len(parts) == 2 and parts[0] == "status" and player:
            player.status = parts[1]
        print("ok", flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    print("ready", flush=True)
    Gtk.main()


main()
