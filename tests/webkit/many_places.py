# Many memos with places opened one after another in the real desktop app: each memo's detail
# draws its place on a WebGL map, and closing it must give the map's context back. The web
# process must live through it (a crash would show as the host's "crashed; reloading" line).
# Run under tests/with_desktop.sh (a virtual display, a window manager, a private session bus):
#   sh tests/with_desktop.sh /usr/bin/python3 tests/webkit/many_places.py build/quenlow [memos] [rounds]
# Exits 0 when every memo opened with its map and the page never crashed. With SCREENSHOTS set
# to a folder, the screen is written there: the list, a memo with its map, the capture panel.
import json
import os
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import uuid

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

APP = os.path.abspath(sys.argv[1])
MEMOS = int(sys.argv[2]) if len(sys.argv) > 2 else 30
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 2
IDENTIFIER = "com.quenlow.test.places" + str(os.getpid())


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


def find(pid, name, timeout=30, prefix=False):
    until = time.time() + timeout
    while time.time() < until:
        for _role, n, node in app_nodes(pid):
            if n == name or (prefix and n.startswith(name)):
                return node
        time.sleep(0.3)
    return None


def gone(pid, name, timeout=10):
    until = time.time() + timeout
    while time.time() < until:
        if not any(n == name for _r, n, _node in app_nodes(pid)):
            return True
        time.sleep(0.3)
    return False


def key(name):
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=False)


def press(node, k="Return"):
    Atspi.Component.grab_focus(node)
    time.sleep(0.2)
    key(k)


def screenshot(name):
    folder = os.environ.get("SCREENSHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")], check=False)


def seed(db):
    con = sqlite3.connect(db, timeout=10)
    now = int(time.time())
    for i in range(MEMOS):
        con.execute(
            "INSERT INTO node (id, name, location_label, location_lat, location_lng, created_at, updated_at) VALUES (?,?,?,?,?,?,?)",
            (str(uuid.uuid4()), f"Place {i + 1:03d}", f"Spot {i + 1}", 40 + (i % 20), -5 + i % 30, now - i * 60, now - i * 60),
        )
    con.commit()
    con.close()


def main():
    scratch = tempfile.mkdtemp(prefix="quenlow-places-")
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
    env.pop("NO_AT_BRIDGE", None)
    Atspi.init()
    log_path = os.path.join(scratch, "app.log")
    app = subprocess.Popen([APP, "--identifier", IDENTIFIER], env=env, cwd=home, stdout=subprocess.DEVNULL,
                           stderr=open(log_path, "w"))
    opened = 0
    try:
        settings = find(app.pid, "Settings", timeout=90)
        if settings is None:
            print("FAIL the main window did not come up")
            return 1
        seed(os.path.join(folder, "quenlow.db"))
        ids = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(app.pid)],
                             capture_output=True, text=True, timeout=30).stdout.split()
        if ids:
            subprocess.run(["xdotool", "windowactivate", "--sync", ids[-1]], check=False, timeout=30)
        # A section change reloads the memo list with the seeded memos.
        press(settings)
        time.sleep(1)
        # The section's button carries the count after its name.
        memos = find(app.pid, "Memos", prefix=True)
        if memos is None:
            print("FAIL the Memos section is not reachable")
            return 1
        press(memos)
        find(app.pid, "Open Place 001", timeout=30)
        time.sleep(1)
        screenshot("gtk-list")
        # The list draws only the rows in view: the keys walk it, as a person at the keyboard does.
        for r in range(ROUNDS):
            key("ctrl+Up")
            for i in range(MEMOS):
                if i > 0 or r > 0:
                    key("j")
                time.sleep(0.3)
                key("Return")
                if find(app.pid, "Memo name", timeout=30) is None:
                    screenshot(f"gtk-not-open-{r + 1}-{i + 1}")
                    print(f"FAIL memo {i + 1} did not open with its place (round {r + 1})")
                    break
                time.sleep(1.5)  # the map draws its tiles
                if r == 0 and i == 0:
                    screenshot("gtk-detail")
                opened += 1
                # Back to the list: Escape, else the detail's back button.
                key("Escape")
                if not gone(app.pid, "Memo name"):
                    back = find(app.pid, "Memos", timeout=5)
                    if back is not None:
                        press(back)
                if not gone(app.pid, "Memo name"):
                    screenshot(f"gtk-stuck-{r + 1}-{i + 1}")
                    print(f"FAIL memo {i + 1} did not close (round {r + 1})")
                    break
        if os.environ.get("SCREENSHOTS"):
            s = socket.socket(socket.AF_UNIX)
            s.connect(f"/tmp/{IDENTIFIER}.sock")
            s.sendall(b"capture\n")
            s.close()
            time.sleep(3)
            screenshot("gtk-capture")
            key("Escape")
        with open(log_path) as f:
            log = f.read()
        crashed = [line for line in log.splitlines() if "crashed; reloading" in line or "ran out of memory" in line]
        print(f"opened {opened} of {MEMOS * ROUNDS} memos with places; page crashes: {len(crashed)}")
        for line in crashed:
            print("  " + line)
        return 0 if opened == MEMOS * ROUNDS and not crashed else 1
    finally:
        app.terminate()
        try:
            app.wait(20)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
