# Moving a workspace in the real desktop app (Settings → Workspace → Move to a new folder…): a
# workspace with covers, a hidden memo's sealed pictures and MB megabytes of pictures in its pool.
#   - while the copy runs, the old folder stays whole until config.json names the new one, and
#     the new one is whole from the moment it does (the folders are sampled every few ms);
#   - the window stays responsive: the application answers a D-Bus call on its main thread
#     (org.gtk.Actions.List) while the copy runs; the figures are printed;
#   - afterwards every picture of the pool is in the new folder with its bytes (a pool file's name
#     is its content's hash), the cover shows in the list, and unlocked, the hidden memo opens
#     with its cover and its note picture drawn; the old folder keeps only the user's own file.
# Run under tests/with_desktop.sh:
#   sh tests/with_desktop.sh /usr/bin/python3 tests/webkit/workspace_move_gtk.py build [MB]
# With SCREENSHOTS set to a folder, the screen is written there.
import hashlib
import os
import statistics
import struct
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vault_gtk  # noqa: E402
from desktop_app import (Atspi, Headless, Home, check, choose_folder, eventually, exit_with_checks, key,  # noqa: E402
                         png, screen_pixels, screenshot)
from gi.repository import Gio, GLib  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
MEGABYTES = int(sys.argv[2]) if len(sys.argv) > 2 else 40
PICTURE_MB = 4
IDENTIFIER = "com.quenlow.test.move" + str(os.getpid())
vault_gtk.IDENTIFIER = IDENTIFIER
GREEN = "#20a040"


def noise_png(megabytes):
    """A picture of random pixels: its file is as large as its pixels, and unlike any other."""
    width = 1024
    height = max(1, int(megabytes * 1024 * 1024 / (3 * width + 1)))
    raw = b"".join(b"\x00" + os.urandom(3 * width) for _ in range(height))  # each row unfiltered

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 0)) + chunk(b"IEND", b""))


def seed(home):
    kept = vault_gtk.seed(home)
    host = Headless(os.path.join(BUILD, "quenlow-headless"), home)
    try:
        picture = png(120, 80, GREEN)
        green = host.put_image(picture)
        host.sql("INSERT INTO image (hash, ext, byte_size) VALUES ($1, 'png', $2)", green, len(picture))
        host.sql("INSERT INTO node (id, name, cover_image_hash) VALUES ('m-green', 'Green cover', $1)", green)
        host.sql("INSERT INTO node_image (node_id, hash, source) VALUES ('m-green', $1, 'cover')", green)
        for i in range(max(1, MEGABYTES // PICTURE_MB)):
            data = noise_png(PICTURE_MB)
            h = host.put_image(data)
            host.sql("INSERT INTO image (hash, ext, byte_size) VALUES ($1, 'png', $2)", h, len(data))
            # Older than the letter, so the list shows it first.
            host.sql("INSERT INTO node (id, name, cover_image_hash, created_at, updated_at) VALUES ($1, $2, $3, 0, 0)",
                     f"m-bulk-{i}", f"Bulk {i:03d}", h)
            host.sql("INSERT INTO node_image (node_id, hash, source) VALUES ($1, $2, 'cover')", f"m-bulk-{i}", h)
    finally:
        host.stop()
    with open(os.path.join(home.workspace, "my-notes.txt"), "w") as f:
        f.write("the user's own")
    return kept


def workspace_files(folder):
    """The files the application keeps in a workspace folder: relative path → size."""
    out = {}
    for root, dirs, names in os.walk(folder):
        for n in names:
            rel = os.path.relpath(os.path.join(root, n), folder)
            if rel == "my-notes.txt" or n.startswith(".") or rel.endswith(("-shm", "-wal", "-journal")):
                continue
            try:
                out[rel] = os.path.getsize(os.path.join(root, n))
            except OSError:
                pass
    return out


class Sampler(threading.Thread):
    """Samples both folders and config.json while the move runs and keeps every sample that
    breaks the order: the old folder incomplete while config.json still names it, or the new one
    incomplete once it does."""

    def __init__(self, home, source, target, expected):
        super().__init__(daemon=True)
        self.home, self.source, self.target, self.expected = home, source, target, expected
        self.samples, self.broken, self.stop = 0, [], False
        self.seen_partial_target = False
        self.seen_config_target = None  # when config.json first named the new folder
        self.emptied_at = None  # when the old folder first held only the user's file

    def complete(self, folder):
        have = workspace_files(folder)
        return all(have.get(rel) == size for rel, size in self.expected.items())

    def active(self):
        try:
            return self.home.config().get("activePath")
        except (OSError, ValueError):
            return None  # config.json is replaced whole; a read may meet neither

    def run(self):
        while not self.stop:
            active = self.active()
            if active is not None:
                self.samples += 1
                if active == self.source:
                    target_now = workspace_files(self.target)
                    if target_now and not self.complete(self.target):
                        self.seen_partial_target = True
                    # Only while config.json named the old folder before and after the listing.
                    if not self.complete(self.source) and self.active() == self.source:
                        self.broken.append(f"sample {self.samples}: config.json names the old folder, which is incomplete")
                elif active == self.target:
                    if self.seen_config_target is None:
                        self.seen_config_target = time.time()
                    if self.emptied_at is None and set(os.listdir(self.source)) == {"my-notes.txt"}:
                        self.emptied_at = time.time()
                    if not self.complete(self.target):
                        self.broken.append(f"sample {self.samples}: config.json names the new folder, which is incomplete")
            time.sleep(0.005)


class Pinger(threading.Thread):
    """A D-Bus call answered on the application's main thread, again and again: its latencies."""

    def __init__(self, identifier):
        super().__init__(daemon=True)
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.name, self.path = identifier, "/" + identifier.replace(".", "/")
        self.latencies, self.stop = [], False

    def once(self):
        started = time.perf_counter()
        self.bus.call_sync(self.name, self.path, "org.gtk.Actions", "List", None, GLib.VariantType("(as)"),
                           Gio.DBusCallFlags.NONE, 30000, None)
        return 1000 * (time.perf_counter() - started)

    def run(self):
        while not self.stop:
            sent = time.time()
            try:
                self.latencies.append((sent, self.once()))
            except GLib.Error as e:
                self.latencies.append((sent, float("inf")))
                print(f"     the D-Bus call failed: {e.message}", flush=True)
            time.sleep(0.02)


def figures(name, values):
    if not values:
        return f"{name}: none"
    q = sorted(values)
    return (f"{name}: {len(q)} calls, p50 {statistics.median(q):.1f} ms, p99 {q[int(0.99 * (len(q) - 1))]:.1f} ms, "
            f"max {q[-1]:.1f} ms")


def shows(colour, name):
    """Whether the screen shows a picture of `colour`: at least a 32-pixel square of it (the
    smallest picture here is drawn 40 pixels wide)."""
    pixels = screen_pixels(colour, name)
    return pixels >= 32 * 32, pixels


def main():
    home = Home(IDENTIFIER)
    target = os.path.join(home.home, "Moved")
    os.makedirs(target)
    started = time.time()
    kept = seed(home)
    total = sum(workspace_files(home.workspace).values())
    print(f"     seeded {total / 1e6:.0f} MB in {time.time() - started:.0f} s", flush=True)
    app = vault_gtk.launch(home)
    try:
        vault_gtk.set_up(app, shots=False)
        check(vault_gtk.open_letter(app) and vault_gtk.memo_action(app, "Hide"), "the letter is hidden")
        check(eventually(lambda: vault_gtk.pool(home)[1] == kept["images"]
                         and not set(vault_gtk.pool(home)[0]) & set(kept["images"]), 30),
              "its pictures are sealed, their plain copies gone")
        expected = workspace_files(home.workspace)
        hashes = {rel: hashlib.sha256(open(os.path.join(home.workspace, rel), "rb").read()).hexdigest()
                  for rel in expected if rel.startswith(("images", "vault"))}

        app.press("Settings")
        app.press("Workspace", timeout=20)
        check(app.press("Move to a new folder…", timeout=20), "the Workspace section offers the move")
        check(choose_folder(app, target), "the folder picker takes the new folder")
        confirm = app.find("Move workspace", roles=["push button"], timeout=20)
        if not check(confirm is not None, "the move asks for confirmation"):
            return
        time.sleep(0.5)
        screenshot("gtk-move-confirm")

        pinger = Pinger(IDENTIFIER)
        idle = [pinger.once() for _ in range(50)]
        sampler = Sampler(home, home.workspace, target, expected)
        sampler.start()
        pinger.start()
        Atspi.Component.grab_focus(confirm)
        time.sleep(0.3)
        moved_at = time.time()
        key("Return")
        applying = app.has_text("Applying…", timeout=5)
        done = eventually(lambda: home.config().get("activePath") == target
                          and set(os.listdir(home.workspace)) == {"my-notes.txt"}, 60 + MEGABYTES)
        pinger.stop = sampler.stop = True
        pinger.join()
        sampler.join()
        check(bool(done), f"the move ends with config.json naming the new folder and only the user's file left in the old "
              f"({sorted(os.listdir(home.workspace))})")
        took = (sampler.emptied_at or time.time()) - moved_at
        during = [ms for sent, ms in pinger.latencies if moved_at <= sent <= moved_at + took]
        named = f"{sampler.seen_config_target - moved_at:.1f} s" if sampler.seen_config_target else "never"
        print(f"     moved {total / 1e6:.0f} MB: config.json named the new folder after {named}, the old one was "
              f"empty after {took:.1f} s; {sampler.samples} samples of the folders, "
              f"{'some' if sampler.seen_partial_target else 'none'} with the new one partly written", flush=True)
        print("     " + figures("main thread idle", idle), flush=True)
        print("     " + figures("main thread during the move", during), flush=True)
        check(MEGABYTES < 100 or applying, "the section shows Applying… while the copy runs")
        check(sampler.broken == [], f"the old folder stays whole until config.json names the new one, which is whole "
              f"then ({sampler.broken[:3]})")
        check(max(during, default=0) < 1000, "the main thread answered within a second throughout the move")
        check(len(during) >= max(1, int(took / 0.1)), "and kept answering while the copy ran")

        have = workspace_files(target)
        check(all(have.get(rel) == size for rel, size in expected.items()), "every file is in the new folder")
        bad = [rel for rel, h in hashes.items()
               if hashlib.sha256(open(os.path.join(target, rel), "rb").read()).hexdigest() != h]
        check(bad == [], f"every picture, plain and sealed, has its bytes in the new folder ({bad[:3]})")

        # The app works on the new folder: the cover shows, and the sealed pictures open.
        check(app.find("Settings", timeout=60) is not None, "the window comes back on the new workspace")
        app.press(app.find("Memos", prefix=True, timeout=20))
        app.find("Open Green cover", timeout=30)
        time.sleep(2)
        ok, pixels = shows(GREEN, "gtk-move-list")
        check(ok, f"the cover shows in the list after the move ({pixels} pixels)")
        check(vault_gtk.unlock(app), "the vault unlocks after the move")
        check(vault_gtk.open_letter(app), "the hidden memo opens from the new folder")
        time.sleep(2)
        ok, pixels = shows("#c04020", "gtk-move-hidden-memo")
        check(ok, f"its sealed cover draws ({pixels} pixels)")
        ok, pixels = shows("#2060c0", "gtk-move-hidden-memo-note")
        check(ok, f"its sealed note picture draws ({pixels} pixels)")
    finally:
        app.stop()
        home.remove()


if __name__ == "__main__":
    main()
    exit_with_checks()
