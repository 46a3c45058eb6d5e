# The vault in the real desktop app: the whole round trip of a memo with a cover, a note picture,
# tags and links to tagged memos (set up, hide, lock, unlock, open, unhide, hide again, Export
# all), then a kill -9 of the app at points during a hide, an unhide and a lock. After each
# crash and a new launch nothing of the hidden memo is readable in the workspace folder; unlocked
# it opens whole, unhides with every field, tag, link and picture, and hidden again and locked
# leaves nothing readable.
# Run under tests/with_desktop.sh (a virtual display, a window manager, a private session bus):
#   sh tests/with_desktop.sh /usr/bin/python3 tests/webkit/vault_gtk.py build [all|round-trip|crash] [points]
# Exits 0 when every check held. With SCREENSHOTS set to a folder, the dialogs are written there.
import os
import shutil
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_app import (Atspi, App, Headless, Home, check, choose_folder, eventually, exit_with_checks,  # noqa: E402
                         files_holding, key, png, screenshot)

BUILD = os.path.abspath(sys.argv[1])
PART = sys.argv[2] if len(sys.argv) > 2 else "all"  # round-trip, crash or all
POINTS = int(sys.argv[3]) if len(sys.argv) > 3 else 4  # crash points of each step, at most
IDENTIFIER = "com.quenlow.test.vault" + str(os.getpid())
PASSWORD = "tram-28-lisbon"

LETTER = "11111111-1111-4111-8111-111111111111"
LISBON = "55555555-5555-4555-8555-555555555555"
TRAM = "66666666-6666-4666-8666-666666666666"
# What must never be readable in the workspace folder while the letter is hidden.
NAME = "Letter to Quokkaville"
SECRETS = ["Quokkaville", "Zanzibar77", "harbour-of-Quokka"]
FIELDS = "name, note, url, location_label, location_lat, location_lng, search_terms, cover_image_hash"


def seed(home):
    """The letter with a cover and a note picture, tagged, linked to and from two tagged memos."""
    host = Headless(os.path.join(BUILD, "quenlow-headless"), home)
    try:
        pictures = [png(96, 64, "#c04020"), png(40, 40, "#2060c0")]
        cover, inline = [host.put_image(p) for p in pictures]
        for h, p in zip((cover, inline), pictures):
            host.sql("INSERT INTO image (hash, ext, byte_size) VALUES ($1, 'png', $2)", h, len(p))
        host.sql(
            "INSERT INTO node (id, name, note, url, location_label, location_lat, location_lng, search_terms, cover_image_hash) "
            "VALUES ($1, $2, $3, $4, $5, 38.7, -9.1, $6, $7)",
            LETTER, NAME, f"Dear friend, the code is Zanzibar77. ![tram](corvel-image://{inline}.png)",
            "https://example.org/Quokkaville", "harbour-of-Quokka", '["Quokkaville-term"]', cover)
        host.sql("INSERT INTO node_image (node_id, hash, source) VALUES ($1, $2, 'cover'), ($1, $3, 'markdown')", LETTER, cover, inline)
        host.sql("INSERT INTO node (id, name) VALUES ($1, 'Lisbon'), ($2, 'Tram 28')", LISBON, TRAM)
        host.sql("INSERT INTO tag (id, name, color_hex) VALUES ('t-places', 'Places', '#aa3300'), ('t-trips', 'Trips', '#0033aa')")
        host.sql("INSERT INTO node_tag (node_id, tag_id) VALUES ($1, 't-places'), ($1, 't-trips'), ($2, 't-places'), ($3, 't-places')",
                 LETTER, LISBON, TRAM)
        host.sql("INSERT INTO edge_type (id, name, color_hex) VALUES ('t-about', 'about', '#336699')")
        host.sql("INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES ('e-out', $1, $2, 't-about'), ('e-in', $3, $1, 't-about')",
                 LETTER, LISBON, TRAM)
        kept = {
            "row": host.select(f"SELECT {FIELDS} FROM node WHERE id = $1", LETTER)[0],
            "images": sorted([cover, inline]),
        }
    finally:
        host.stop()
    return kept


def read(home, query, *values):
    """Rows of the workspace database, read-only (the app may be running on it)."""
    con = sqlite3.connect(f"file:{os.path.join(home.workspace, 'quenlow.db')}?mode=ro", uri=True, timeout=10)
    try:
        con.row_factory = sqlite3.Row
        return [dict(r) for r in con.execute(query, values)]
    finally:
        con.close()


def pool(home):
    """The pool's plain pictures and the vault's sealed ones, by hash."""
    plain, sealed = [], []
    for root, _d, names in os.walk(os.path.join(home.workspace, "images")):
        plain += [n.split(".")[0] for n in names if not n.startswith(".")]
    vault = os.path.join(home.workspace, "vault")
    if os.path.isdir(vault):
        sealed = [n.split(".")[0] for n in os.listdir(vault) if n.endswith(".enc")]
    return sorted(plain), sorted(sealed)


def hidden_flag(home):
    rows = read(home, "SELECT hidden FROM node WHERE id = ?", LETTER)
    return rows[0]["hidden"] if rows else None


# --- what a user does --------------------------------------------------------------------------


def vault_section(app):
    app.press("Settings")
    return app.press("Vault", timeout=20)


def fill_password(app, field, text):
    return check(app.type_into(field, text), f"the {field} field takes the password")


def set_up(app, shots):
    vault_section(app)
    check(app.press("Set up vault"), "the vault section offers its set-up")
    check(app.find("Set up the vault", timeout=20) is not None, "the set-up dialog opens")
    fill_password(app, "Password", PASSWORD)
    fill_password(app, "Confirm password", PASSWORD)
    if shots:
        time.sleep(0.5)
        screenshot("gtk-vault-setup-dialog")
    key("Return")
    return check(app.gone("Set up the vault", timeout=60), "the set-up dialog closes once the vault is made")


def unlock(app, shots=False):
    vault_section(app)
    button = app.find("Unlock", roles=["push button"], timeout=20)
    if not check(button is not None and app.press(button), "the vault section offers Unlock"):
        return False
    check(app.find("Unlock the vault", timeout=20) is not None, "the unlock dialog opens")
    fill_password(app, "Password", PASSWORD)
    if shots:
        time.sleep(0.5)
        screenshot("gtk-vault-unlock-dialog")
    key("Return")
    return check(app.gone("Unlock the vault", timeout=60), "the unlock dialog closes on the right password")


def lock_now(app):
    vault_section(app)
    return app.press("Lock now", timeout=20)


def open_letter(app):
    app.press(app.find("Memos", prefix=True, timeout=20))
    opener = app.find(f"Open {NAME}", timeout=30)
    if opener is None:
        return False
    app.press(opener)
    return app.find("Actions", timeout=30) is not None


def memo_action(app, label):
    if not app.press("Actions", timeout=20):
        return False
    item = app.find(label, roles=["menu item", "push button"], timeout=10)
    return item is not None and app.press(item)


# --- checks ------------------------------------------------------------------------------------


def expect_no_plaintext(home, kept, where):
    check(files_holding(home.workspace, SECRETS) == [], f"{where}: no text of the hidden memo in the workspace folder "
          f"({files_holding(home.workspace, SECRETS)})")
    plain, _sealed = pool(home)
    check(not set(plain) & set(kept["images"]), f"{where}: no plain copy of its pictures")


def expect_visible_whole(home, kept, where):
    rows = read(home, f"SELECT {FIELDS}, hidden FROM node WHERE id = ?", LETTER)
    row = rows[0] if rows else {}
    check(row.get("hidden") == 0 and {k: row.get(k) for k in kept["row"]} == kept["row"],
          f"{where}: every field is back ({row})")
    tags = [r["tag_id"] for r in read(home, "SELECT tag_id FROM node_tag WHERE node_id = ? ORDER BY tag_id", LETTER)]
    check(tags == ["t-places", "t-trips"], f"{where}: both tags are back ({tags})")
    edges = [r["id"] for r in read(home, "SELECT id FROM edge WHERE ? IN (from_node_id, to_node_id) ORDER BY id", LETTER)]
    check(edges == ["e-in", "e-out"], f"{where}: both links are back ({edges})")
    eventually(lambda: set(kept["images"]) <= set(pool(home)[0]), 20)
    plain, sealed = pool(home)
    check(set(kept["images"]) <= set(plain), f"{where}: both pictures are plain again ({plain}, sealed {sealed})")


def expect_hidden_whole_in_detail(app, where):
    """Unlocked, the hidden letter opens under its own name with its note, links and tags."""
    if not check(open_letter(app), f"{where}: the hidden memo opens"):
        return False
    for text in ["Zanzibar77", "Lisbon", "Tram 28", "Places", "Trips"]:
        check(app.has_text(text, timeout=20), f"{where}: its detail shows {text!r}")
    return True


def launch(home, log_name="app.log"):
    app = App(os.path.join(BUILD, "quenlow"), home, log_name)
    if not app.ready():
        check(False, "the main window came up")
        print(app.log_tail())
    return app


# --- the round trip ----------------------------------------------------------------------------


def round_trip():
    home = Home(IDENTIFIER)
    kept = seed(home)
    app = launch(home)
    try:
        set_up(app, shots=True)
        check(open_letter(app), "the letter opens from the list")
        check(memo_action(app, "Hide"), "its Actions menu offers Hide")
        check(eventually(lambda: pool(home) == ([], kept["images"]), 30), f"both pictures are sealed, none plain ({pool(home)})")
        check(eventually(lambda: hidden_flag(home) == 1, 10), "the row is marked hidden")
        check(lock_now(app), "Lock now is offered")
        time.sleep(1.5)
        expect_no_plaintext(home, kept, "hidden and locked")
        screenshot("gtk-vault-locked")

        check(unlock(app, shots=True), "the vault unlocks")
        expect_hidden_whole_in_detail(app, "unlocked")
        time.sleep(1)
        screenshot("gtk-vault-hidden-linked-memo")
        check(memo_action(app, "Unhide"), "its Actions menu offers Unhide")
        check(eventually(lambda: hidden_flag(home) == 0, 30), "the unhide clears the hidden mark")
        expect_visible_whole(home, kept, "unhidden")
        check(pool(home)[1] == [], f"no sealed copy is left ({pool(home)[1]})")
        time.sleep(1)
        screenshot("gtk-vault-unhidden")

        check(memo_action(app, "Hide"), "Hide again")
        check(eventually(lambda: hidden_flag(home) == 1, 30), "hidden once more")
        export_all(app, home)
    finally:
        app.stop()
        home.remove()


def export_all(app, home):
    target = os.path.join(home.home, "Exports")
    os.makedirs(target)
    key("ctrl+k")
    time.sleep(0.7)
    subprocess.run(["xdotool", "type", "--delay", "20", "export all"], check=False)
    time.sleep(0.7)
    key("Return")
    # Unlocked, the export says first that the hidden memo goes out readable.
    check(app.find("Export all memos", timeout=20) is not None, "Export all asks first")
    check(app.has_text("1 hidden memo will be exported", timeout=10), "and names the hidden memo it will write readable")
    screenshot("gtk-export-warning")
    app.press(app.find("Export", roles=["push button"], timeout=10))
    check(choose_folder(app, target), "the desktop's folder picker takes the export folder")
    check(app.has_text("Export complete", timeout=60), "the export completes")
    check(app.has_text("3 memos exported", timeout=10), "it wrote the three memos, the hidden one among them")
    screenshot("gtk-export-complete")
    written = {n: os.path.join(r, n) for r, _d, names in os.walk(target) for n in names}
    letter = next((p for n, p in written.items() if "quokkaville" in n.lower()), None)
    check(letter is not None and "Zanzibar77" in open(letter).read(),
          f"the hidden memo is exported readable ({sorted(written)})")
    check(len([n for n in written if n.endswith(".png")]) == 2, "with both its pictures")


# --- kill -9 at points of a hide, an unhide and a lock ------------------------------------------


# A run's sockets and caches belong to that run.
RUNTIME = shutil.ignore_patterns("run", "cache")


def copy_of(template):
    """A home of its own from a stopped app's home, its settings naming the copy's workspace."""
    scratch = template.scratch + "-copy"
    shutil.rmtree(scratch, ignore_errors=True)
    shutil.copytree(template.scratch, scratch, symlinks=True, ignore=RUNTIME)
    home = Home(IDENTIFIER, keep=scratch)
    home.write_config(home.workspace)
    return home


def sealed_any(home):
    return bool(pool(home)[1])


# Each step's crash points, the most telling first: each change the workspace folder shows on
# the way (a picture sealed or made plain, the row's mark, the old copies gone), then the
# moment the press is sent. A lock changes no file: its points are times after the press.
POINTS_OF = {
    "hide": [
        ("once the first picture is sealed", lambda h, k: sealed_any(h)),
        ("once the row is marked hidden", lambda h, k: hidden_flag(h) == 1),
        ("once the plain pictures are gone", lambda h, k: not set(pool(h)[0]) & set(k["images"])),
        ("at the press", lambda h, k: True),
    ],
    "unhide": [
        ("once the first picture is plain again", lambda h, k: bool(set(pool(h)[0]) & set(k["images"]))),
        ("once the row is visible", lambda h, k: hidden_flag(h) == 0),
        ("once the sealed copies are gone", lambda h, k: not sealed_any(h)),
        ("at the press", lambda h, k: True),
    ],
    "lock": [
        ("at the press", lambda h, k: True),
        ("20 ms after the press", None),
        ("150 ms after the press", None),
    ],
}


def press_then_kill(app, home, kept, node, when, pred, delay):
    """Presses `node` and kills the app with SIGKILL the moment `pred` holds (or after `delay`)."""
    Atspi.Component.grab_focus(node)
    time.sleep(0.3)
    key("Return")
    started = time.time()
    if pred is None:
        time.sleep(delay)
    else:
        while not pred(home, kept) and time.time() - started < 15:
            time.sleep(0.002)
    app.kill9()
    plain, sealed = pool(home)
    print(f"     killed {when}, {1000 * (time.time() - started):.0f} ms after the press: "
          f"hidden={hidden_flag(home)}, plain {len(set(plain) & set(kept['images']))}, sealed {len(sealed)}", flush=True)


def crash_point(template, kept, step, index):
    when, pred = POINTS_OF[step][index]
    delay = {1: 0.02, 2: 0.15}.get(index, 0) if pred is None else 0
    where = f"{step}, killed {when}"
    home = copy_of(template)
    app = launch(home, "crash.log")
    try:
        if not unlock(app):
            return
        if step == "lock":
            vault_section(app)
            node = app.find("Lock now", timeout=20)
        else:
            check(open_letter(app), f"{where}: the letter opens before the crash")
            app.press("Actions", timeout=20)
            node = app.find("Hide" if step == "hide" else "Unhide", roles=["menu item", "push button"], timeout=10)
        if not check(node is not None, f"{where}: the step is offered"):
            return
        press_then_kill(app, home, kept, node, when, pred, delay)

        app = launch(home, "crash.log")
        if hidden_flag(home) == 1:
            expect_no_plaintext(home, kept, f"{where}, after the next launch")
        if not unlock(app):
            return
        if hidden_flag(home) == 1:
            expect_hidden_whole_in_detail(app, where)
            check(memo_action(app, "Unhide"), f"{where}: Unhide is offered")
            check(eventually(lambda: hidden_flag(home) == 0, 30), f"{where}: the unhide clears the mark")
        expect_visible_whole(home, kept, where)
        if not open_letter(app):
            check(False, f"{where}: the letter opens again")
            return
        check(memo_action(app, "Hide"), f"{where}: Hide is offered again")
        check(eventually(lambda: hidden_flag(home) == 1 and pool(home) == ([], kept["images"]), 30),
              f"{where}: hidden again, both pictures sealed ({pool(home)})")
        check(lock_now(app), f"{where}: Lock now is offered")
        time.sleep(1.5)
        expect_no_plaintext(home, kept, f"{where}, hidden again and locked")
    finally:
        app.stop()
        home.remove()


def crash_points(points):
    """Templates made once through the app (the vault set up; the letter visible, then hidden),
    then each crash point on a copy of one."""
    visible = Home(IDENTIFIER)
    kept = seed(visible)
    app = launch(visible)
    try:
        set_up(app, shots=False)
    finally:
        app.stop()
    hidden = Home(IDENTIFIER, keep=visible.scratch + "-hidden")
    shutil.rmtree(hidden.scratch)
    shutil.copytree(visible.scratch, hidden.scratch, symlinks=True, ignore=RUNTIME)
    hidden = Home(IDENTIFIER, keep=hidden.scratch)
    hidden.write_config(hidden.workspace)
    app = launch(hidden)
    try:
        unlock(app)
        check(open_letter(app) and memo_action(app, "Hide"), "the hidden template: Hide")
        check(eventually(lambda: hidden_flag(hidden) == 1 and pool(hidden) == ([], kept["images"]), 30),
              "the hidden template: the letter is hidden")
    finally:
        app.stop()
    try:
        for step, template in [("hide", visible), ("unhide", hidden), ("lock", hidden)]:
            for index in range(min(points, len(POINTS_OF[step]))):
                crash_point(template, kept, step, index)
    finally:
        visible.remove()
        hidden.remove()


if __name__ == "__main__":
    if PART in ("all", "round-trip"):
        round_trip()
    if PART in ("all", "crash"):
        crash_points(POINTS)
    exit_with_checks()
