# The real desktop app under a test's own home, driven as a person would: elements found through
# the accessibility tree the web view exports over AT-SPI, keys and text typed through the X
# server (xdotool), the screen read with ImageMagick's import. The workspace is seeded before
# the app starts, through quenlow-headless on the same home (the host's own connection, image
# pool and vault), so nothing is written by an outside connection.
# For the scripts of this folder, run under tests/with_desktop.sh.
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

Atspi.init()

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def eventually(pred, timeout=30, step=0.2):
    until = time.time() + timeout
    while True:
        value = pred()
        if value or time.time() >= until:
            return value
        time.sleep(step)


class Home:
    """A home folder with the app's settings naming `Notes` as the active workspace."""

    def __init__(self, identifier, keep=None):
        self.identifier = identifier
        self.scratch = keep or tempfile.mkdtemp(prefix="quenlow-gtk-")
        self.home = os.path.join(self.scratch, "home")
        self.data = os.path.join(self.home, ".local", "share")
        self.workspace = os.path.join(self.home, "Notes")
        self.app_data = os.path.join(self.data, identifier)
        run = os.path.join(self.scratch, "run")
        for d in (self.workspace, self.app_data, run):
            os.makedirs(d, exist_ok=True)
        os.chmod(run, 0o700)
        if not os.path.exists(self.config_path):
            self.write_config(self.workspace)
        self.env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=self.data,
                        XDG_CONFIG_HOME=os.path.join(self.scratch, "config"),
                        XDG_CACHE_HOME=os.path.join(self.scratch, "cache"), XDG_RUNTIME_DIR=run)
        self.env.pop("NO_AT_BRIDGE", None)  # the accessibility tree is how elements are found

    @property
    def config_path(self):
        return os.path.join(self.app_data, "config.json")

    def write_config(self, active):
        with open(self.config_path, "w") as f:
            json.dump({"activePath": active, "knownPaths": [active], "onboardingCompleted": True}, f)

    def config(self):
        with open(self.config_path) as f:
            return json.load(f)

    def remove(self):
        shutil.rmtree(self.scratch, ignore_errors=True)


class Headless:
    """quenlow-headless on a home: the bridge's calls, for seeding and for reading back."""

    def __init__(self, binary, home):
        self.proc = subprocess.Popen([binary, "--identifier", home.identifier], env=home.env, cwd=home.home,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline().split()
        if len(line) != 3 or line[0] != "listening":
            raise RuntimeError(f"quenlow-headless did not start: {line}")
        self.base, self.token = line[1], line[2].split("=", 1)[1]
        self.db = self.ok(self.call("plugin:sql|load", db=self.ok(self.call("get_db_connection_string"))))

    def call(self, cmd, **args):
        body = json.dumps({"label": "main", "cmd": cmd, "args": args}).encode()
        with urllib.request.urlopen(f"{self.base}/__ipc/invoke?token={self.token}", body, timeout=120) as r:
            return json.loads(r.read())

    @staticmethod
    def ok(answer):
        if "err" in answer:
            raise RuntimeError(f"the host answered an error: {answer['err']}")
        return answer.get("ok")

    def put_image(self, data, ext="png"):
        query = urllib.parse.urlencode({"token": self.token, "label": "main", "cmd": "image_put_plain", "key": "bytes",
                                        "size": len(data), "args": json.dumps({"ext": ext})})
        with urllib.request.urlopen(f"{self.base}/__ipc/invoke-bytes?{query}", data, timeout=120) as r:
            return self.ok(json.loads(r.read()))["hash"]

    def sql(self, query, *values):
        return self.ok(self.call("plugin:sql|execute", db=self.db, query=query, values=list(values)))

    def select(self, query, *values):
        return self.ok(self.call("plugin:sql|select", db=self.db, query=query, values=list(values)))

    def stop(self):
        self.proc.terminate()
        self.proc.wait(30)


def png(width, height, colour):
    """A real picture (the cover tiles draw it), made by ImageMagick."""
    return subprocess.run(["convert", "-size", f"{width}x{height}", f"xc:{colour}", "png:-"], capture_output=True,
                          check=True).stdout


class App:
    """build/quenlow on a home, its window found and raised."""

    def __init__(self, binary, home, log_name="app.log"):
        self.home = home
        self.log_path = os.path.join(home.scratch, log_name)
        self.proc = subprocess.Popen([binary, "--identifier", home.identifier], env=home.env, cwd=home.home,
                                     stdout=subprocess.DEVNULL, stderr=open(self.log_path, "a"))
        self.pid = self.proc.pid

    def nodes(self):
        out = []

        def walk(node):
            try:
                out.append((node.get_role_name(), node.get_name() or "", node))
                for i in range(node.get_child_count()):
                    child = node.get_child_at_index(i)
                    if child is not None:
                        walk(child)
            except Exception:
                pass

        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            a = desktop.get_child_at_index(i)
            try:
                if a is not None and a.get_process_id() == self.pid:
                    walk(a)
            except Exception:
                pass
        return out

    def find(self, name, roles=None, timeout=30, prefix=False, nocase=False):
        """The first element named `name` (a field's name is its label as drawn: `nocase` for
        labels the style writes in capitals)."""
        fold = (lambda t: t.casefold()) if nocase else (lambda t: t)

        def hit():
            for role, n, node in self.nodes():
                n = fold(n)
                if (n == fold(name) or (prefix and n.startswith(fold(name)))) and (roles is None or role in roles):
                    return node
            return None

        return eventually(hit, timeout, 0.3)

    def has_text(self, text, timeout=30):
        """Whether some element's name or text holds `text`."""

        def hit():
            for _role, n, node in self.nodes():
                if text in n:
                    return True
                try:
                    t = node.get_text_iface()
                    if t is not None and text in Atspi.Text.get_text(t, 0, -1):
                        return True
                except Exception:
                    pass
            return False

        return eventually(hit, timeout, 0.3)

    def gone(self, name, timeout=10):
        return eventually(lambda: not any(n == name for _r, n, _node in self.nodes()), timeout, 0.3)

    def raise_window(self):
        ids = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(self.pid)],
                             capture_output=True, text=True, timeout=60, env=self.home.env).stdout.split()
        if ids:
            subprocess.run(["xdotool", "windowactivate", "--sync", ids[-1]], check=False, timeout=30)
        return ids[-1] if ids else None

    def ready(self, timeout=90):
        """The main window with its page drawn (its Settings entry in the tree)."""
        if self.find("Settings", timeout=timeout) is None:
            return False
        self.raise_window()
        return True

    def press(self, node_or_name, k="Return", timeout=30):
        node = self.find(node_or_name, timeout=timeout) if isinstance(node_or_name, str) else node_or_name
        if node is None:
            return False
        Atspi.Component.grab_focus(node)
        time.sleep(0.25)
        key(k)
        time.sleep(0.3)
        return True

    def type_into(self, name, text, timeout=30):
        node = self.find(name, roles=["entry", "password text", "text", "spin button"], timeout=timeout,
                         nocase=True)
        if node is None:
            return False
        Atspi.Component.grab_focus(node)
        time.sleep(0.25)
        key("ctrl+a")
        key("BackSpace")
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=False)
        return True

    def kill9(self):
        os.kill(self.pid, signal.SIGKILL)
        self.proc.wait()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def log_tail(self, lines=30):
        with open(self.log_path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])


def key(name):
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=False)


def screenshot(name, window=None):
    """The screen (or one window) as a PNG in $SCREENSHOTS, when it is set."""
    folder = os.environ.get("SCREENSHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["import", "-window", window or "root", os.path.join(folder, name + ".png")], check=False)


def files_holding(folder, texts):
    """Every file under `folder` whose bytes hold one of `texts`."""
    found = []
    for root, _dirs, names in os.walk(folder):
        for n in names:
            path = os.path.join(root, n)
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                continue
            found += [f"{os.path.relpath(path, folder)}: {t}" for t in texts if t.encode() in data]
    return found


def choose_folder(app, path, title_prefix=""):
    """Picks `path` in the desktop's folder picker, as a person at the keyboard does. The picker
    opens on its Recent view, where a typed location is only a search: Alt+Home leaves it."""
    chooser = app.find(title_prefix, roles=["file chooser"], timeout=20, prefix=True)
    if chooser is None:
        return False
    title = chooser.get_name()
    time.sleep(1)
    key("alt+Home")
    time.sleep(1.5)
    key("ctrl+l")
    time.sleep(0.4)
    subprocess.run(["xdotool", "type", "--delay", "20", path], check=False)
    time.sleep(0.8)
    key("Return")
    return bool(eventually(lambda: app.find(title, roles=["file chooser"], timeout=0) is None, 10))


def exit_with_checks():
    """Ends the script: 0 when every check held."""
    print(f"{len(failures)} failed" if failures else "every check held", flush=True)
    sys.exit(1 if failures else 0)


def screen_pixels(colour, name):
    """How many pixels of the screen are `colour` (the screenshot kept in $SCREENSHOTS as `name`)."""
    folder = os.environ.get("SCREENSHOTS") or tempfile.gettempdir()
    path = os.path.join(folder, f"{name}.png" if os.environ.get("SCREENSHOTS") else f"{name}-{os.getpid()}.png")
    subprocess.run(["import", "-window", "root", path], check=False)
    out = subprocess.run(["convert", path, "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque", colour,
                          "-format", "%[fx:mean*w*h]", "info:"], capture_output=True, text=True).stdout.strip()
    if not os.environ.get("SCREENSHOTS"):
        os.unlink(path)
    try:
        return round(float(out))
    except ValueError:
        return 0
