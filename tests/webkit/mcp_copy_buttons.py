# The copy buttons of the "External control" settings in the real desktop app: WebKitGTK grants
# the page's clipboard only to a real user gesture, so each button is pressed with the keyboard
# (xdotool) and the clipboard is read back through GTK. The buttons are found through the
# accessibility tree the web view exports over AT-SPI.
# Run under tests/with_desktop.sh (a virtual display, a window manager, a private session bus):
#   sh tests/with_desktop.sh /usr/bin/python3 tests/webkit/mcp_copy_buttons.py build/quenlow
# Exits 0 when every button copied what the section shows; prints what differed otherwise. With
# SCREENSHOTS set to a folder, the section is written there.
import json
import os
import socket
import subprocess
import sys
import time
import urllib.request

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_app import App, Home, check, exit_with_checks, failures, key, screenshot  # noqa: E402

APP = os.path.abspath(sys.argv[1])
# The production identifier: the config snippet names the server as the released app does.
IDENTIFIER = "com.quenlow.app"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def clipboard():
    # A fresh read each time: the owner is the web view's process, GTK asks it over X.
    cb = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    for _ in range(20):
        text = cb.wait_for_text()
        if text:
            return text
        while Gtk.events_pending():
            Gtk.main_iteration()
        time.sleep(0.1)
    return None


def clear_clipboard():
    Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text("", -1)
    Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).store()


def unlock_keyring(home):
    """The token lives in the Secret Service: a throw-away keyring on this private session bus."""
    keyring = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input=b"scratch",
                             env=home.env, capture_output=True)
    for line in keyring.stdout.decode().splitlines():
        k, _, v = line.partition("=")
        if k and v:
            home.env[k] = v


def show_main_window(home):
    """The main window may start hidden (a tray app): activating the running instance, as a
    second launch does, shows it."""
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "60", IDENTIFIER], env=home.env, check=False)
    subprocess.run(["gdbus", "call", "--session", "--dest", IDENTIFIER, "--object-path", "/" + IDENTIFIER.replace(".", "/"),
                    "--method", "org.freedesktop.Application.Activate", "{}"], env=home.env, check=False,
                   stdout=subprocess.DEVNULL, timeout=60)


def main():
    home = Home(IDENTIFIER)
    unlock_keyring(home)
    app = App(APP, home)
    try:
        run(app)
    finally:
        app.stop()
        if failures:
            print("app log (last lines):\n" + app.log_tail())
        home.remove()


def run(app):
    show_main_window(app.home)
    if not check(app.ready(timeout=60), "the main window's Settings entry is reachable"):
        return
    app.press("Settings")

    port = free_port()
    if not check(app.type_into("MCP port", str(port)), "the External control section is shown"):
        return
    key("Return")
    time.sleep(1)
    app.press("Enable external control via MCP", "space")

    token_button = app.find("Copy access token", timeout=30)
    if not check(token_button is not None, "switching on made a token"):
        return
    copied = {}
    for label in ["Copy server address", "Copy access token", "Copy config snippet"]:
        clear_clipboard()
        app.press(label)
        copied[label] = clipboard()
    summary = app.find("Using Claude Code? Set it up with one command.", timeout=10)
    if summary is not None:
        app.press(summary)
    cli = app.find("Copy Claude Code command", timeout=10)
    if check(cli is not None, "the command line's copy button is shown"):
        clear_clipboard()
        app.press(cli)
        copied["Copy Claude Code command"] = clipboard()

    address = f"http://127.0.0.1:{port}/mcp"
    token = copied["Copy access token"] or ""
    check(copied["Copy server address"] == address, f"the address button copied {copied['Copy server address']!r}")
    check(len(token) == 43 and all(c.isalnum() or c in "-_" for c in token), f"the token button copied a token ({len(token)} characters)")
    try:
        config = json.loads(copied["Copy config snippet"] or "")
        server = config["mcpServers"]["quenlow"]
        check(server["url"] == address and server["headers"]["Authorization"] == "Bearer " + token,
              "the config snippet copied holds the address and the same token")
    except (ValueError, KeyError, TypeError):
        check(False, f"the config snippet copied is JSON: {copied['Copy config snippet']!r}")
    command = copied.get("Copy Claude Code command") or ""
    check(address in command and f"Authorization: Bearer {token}" in command, "the command line copied holds the address and the token")
    # The copied token is the one the running server takes.
    req = urllib.request.Request(address, data=json.dumps({"jsonrpc": "2.0", "id": 1, "method": "ping"}).encode(),
                                 headers={"Authorization": "Bearer " + token, "Content-Type": "application/json",
                                          "Accept": "application/json, text/event-stream"})
    try:
        with urllib.request.urlopen(req, timeout=30) as r:
            check(r.status == 200, "the server answers the copied token")
    except Exception as e:  # noqa: BLE001
        check(False, f"the server answers the copied token ({e})")
    screenshot("external-control-gtk")


if __name__ == "__main__":
    main()
    exit_with_checks()
