# Many memos with places opened one after another in the real desktop app: each memo's detail
# draws its place on a WebGL map, and closing it must give the map's context back. The web
# process must live through it (a crash would show as the host's "crashed; reloading" line).
# Run under tests/with_desktop.sh (a virtual display, a window manager, a private session bus):
#   sh tests/with_desktop.sh /usr/bin/python3 tests/webkit/many_places.py build [memos] [rounds]
# Exits 0 when every memo opened with its map and the page never crashed. With SCREENSHOTS set
# to a folder, the screen is written there: the list, a memo with its map, the capture panel.
import os
import socket
import sys
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_app import App, Headless, Home, key, screenshot  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
MEMOS = int(sys.argv[2]) if len(sys.argv) > 2 else 30
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 2


def seed(host):
    now = int(time.time())
    for i in range(MEMOS):
        host.sql(
            "INSERT INTO node (id, name, location_label, location_lat, location_lng, created_at, updated_at) VALUES (?,?,?,?,?,?,?)",
            str(uuid.uuid4()), f"Place {i + 1:03d}", f"Spot {i + 1}", 40 + (i % 20), -5 + i % 30, now - i * 60, now - i * 60,
        )


def main():
    home = Home("com.quenlow.test.places" + str(os.getpid()))
    host = Headless(os.path.join(BUILD, "quenlow-headless"), home)
    seed(host)
    host.stop()
    app = App(os.path.join(BUILD, "quenlow"), home)
    opened = 0
    try:
        if not app.ready():
            print("FAIL the main window did not come up")
            return 1
        # The section's button carries the count after its name.
        memos = app.find("Memos", prefix=True)
        if memos is None:
            print("FAIL the Memos section is not reachable")
            return 1
        app.press(memos)
        app.find("Open Place 001", timeout=30)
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
                if app.find("Memo name", timeout=30) is None:
                    screenshot(f"gtk-not-open-{r + 1}-{i + 1}")
                    print(f"FAIL memo {i + 1} did not open with its place (round {r + 1})")
                    break
                time.sleep(1.5)  # the map draws its tiles
                if r == 0 and i == 0:
                    screenshot("gtk-detail")
                opened += 1
                # Back to the list: Escape, else the detail's back button.
                key("Escape")
                if not app.gone("Memo name"):
                    back = app.find("Memos", timeout=5)
                    if back is not None:
                        app.press(back)
                if not app.gone("Memo name"):
                    screenshot(f"gtk-stuck-{r + 1}-{i + 1}")
                    print(f"FAIL memo {i + 1} did not close (round {r + 1})")
                    break
        if os.environ.get("SCREENSHOTS"):
            s = socket.socket(socket.AF_UNIX)
            s.connect(f"/tmp/{home.identifier}.sock")
            s.sendall(b"capture\n")
            s.close()
            time.sleep(3)
            screenshot("gtk-capture")
            key("Escape")
        with open(app.log_path, errors="replace") as f:
            crashed = [line for line in f if "crashed; reloading" in line or "ran out of memory" in line]
        print(f"opened {opened} of {MEMOS * ROUNDS} memos with places; page crashes: {len(crashed)}")
        for line in crashed:
            print("  " + line.rstrip())
        return 0 if opened == MEMOS * ROUNDS and not crashed else 1
    finally:
        app.stop()
        home.remove()


if __name__ == "__main__":
    sys.exit(main())
