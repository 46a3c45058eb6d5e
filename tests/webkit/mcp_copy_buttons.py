# The copy buttons of the "External control" settings in the real desktop app: WebKitGTK grants
# the page's clipboard only to a real user gesture, so each button is pressed with the keyboard
# (xdotool) and the clipboard is read back through GTK. The buttons are found through the
# accessibility tree the web view exports over AT-SPI.
# Run under tests/with_desktop.sh (a virtual display, a window manager, a private session bus):
#   sh tests/with_desktop.sh /usr/bin/python3 tests/webkit/mcp_copy_buttons.py build/quenlow
# Exits 0 when every button copied what the section shows; prints what differed otherwise.
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

import gi

gi.require_version("Atspi", "2.0")
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Atspi, Gdk, Gtk  # noqa: E402

APP = os.path.abspath(sys.argv[1])
IDENTIFIER = "com.quenlow.app"
failures = []
passed = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    (passed if ok else failures).append(what)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def walk(node, out):
    try:
        out.append((node.get_role_name(), node.get_name() or "", node))
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                walk(child, out)
    except Exception:
        pass
    return out


def app_nodes(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        a = desktop.get_child_at_index(i)
        try:
            if a is not None and a.get_process_id() == pid:
                return walk(a, [])
        except Exception:
            pass
    return []


def find(pid, name, roles=None, timeout=30):
    until = time.time() + timeout
    while time.time() < until:
        for role, n, node in app_nodes(pid):
            if n == name and (roles is None or role in roles):
                return node
        time.sleep(0.3)
    return None


def press(node, key="Return"):
    """Focuses the element and presses a key on it, as a person with the keyboard does."""
    Atspi.Component.grab_focus(node)
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=False)
    time.sleep(0.5)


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


def main():
    scratch = tempfile.mkdtemp(prefix="quenlow-copy-")
    home = os.path.join(scratch, "home")
    data = os.path.join(home, ".local", "share")
    folder = os.path.join(home, "Notes")
    app_data = os.path.join(data, IDENTIFIER)
    for d in (folder, app_data, os.path.join(scratch, "run")):
        os.makedirs(d, exist_ok=True)
    os.chmod(os.path.join(scratch, "run"), 0o700)
    with open(os.path.join(app_data, "config.json"), "w") as f:
        json.dump({"activePath": folder, "knownPaths": [folder], "onboardingCompleted": True}, f)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=data, XDG_CONFIG_HOME=os.path.join(scratch, "config"),
               XDG_CACHE_HOME=os.path.join(scratch, "cache"), XDG_RUNTIME_DIR=os.path.join(scratch, "run"))
    env.pop("NO_AT_BRIDGE", None)  # the accessibility tree is how the buttons are found
    # The token lives in the Secret Service: a throw-away keyring on this private session bus.
    keyring = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input=b"scratch",
                             env=env, capture_output=True)
    for line in keyring.stdout.decode().splitlines():
        k, _, v = line.partition("=")
        if k and v:
            env[k] = v
    Atspi.init()
    app = subprocess.Popen([APP], env=env, cwd=home, stdout=subprocess.DEVNULL, stderr=open(os.path.join(scratch, "app.log"), "w"))
    try:
        run(app, env)
    finally:
        app.terminate()
        try:
            app.wait(20)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()
        if failures:
            with open(os.path.join(scratch, "app.log")) as f:
                print("app log (last lines):\n" + "".join(f.readlines()[-30:]))
        shutil.rmtree(scratch, ignore_errors=True)


def run(app, env):
    # The main window may start hidden (a tray app): activating the running instance, as a
    # second launch does, shows it.
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "60", IDENTIFIER], env=env, check=False)
    subprocess.run(["gdbus", "call", "--session", "--dest", IDENTIFIER, "--object-path", "/" + IDENTIFIER.replace(".", "/"),
                    "--method", "org.freedesktop.Application.Activate", "{}"], env=env, check=False,
                   stdout=subprocess.DEVNULL, timeout=60)
    settings = find(app.pid, "Settings", timeout=60)
    check(settings is not None, "the main window's Settings entry is reachable")
    if settings is None:
        return
    ids = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(app.pid)], capture_output=True, text=True, timeout=30).stdout.split()
    if ids:
        subprocess.run(["xdotool", "windowactivate", "--sync", ids[-1]], check=False, timeout=30)
    press(settings)

    port = free_port()
    port_field = find(app.pid, "MCP port", timeout=30)
    check(port_field is not None, "the External control section is shown")
    if port_field is None:
        return
    press(port_field, "ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "30", str(port)], check=False)
    subprocess.run(["xdotool", "key", "Return"], check=False)
    time.sleep(1)
    switch = find(app.pid, "Enable external control via MCP")
    press(switch, "space")

    token_button = find(app.pid, "Copy access token", timeout=30)
    check(token_button is not None, "switching on made a token")
    if token_button is None:
        return
    copied = {}
    for label in ["Copy server address", "Copy access token", "Copy config snippet"]:
        clear_clipboard()
        press(find(app.pid, label))
        copied[label] = clipboard()
    summary = find(app.pid, "Using Claude Code? Set it up with one command.", timeout=10)
    if summary is not None:
        press(summary)
    cli = find(app.pid, "Copy Claude Code command", timeout=10)
    check(cli is not None, "the command line's copy button is shown")
    if cli is not None:
        clear_clipboard()
        press(cli)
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
    shots = os.environ.get("QUENLOW_SCREENSHOTS_DIR")
    if shots:
        root = Gdk.get_default_root_window()
        shot = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
        shot.savev(os.path.join(shots, "external-control-gtk.png"), "png", [], [])


main()
print(f"{len(passed)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
