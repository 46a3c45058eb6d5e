# The main window paints on the processor until a view needs WebGL and then switches to the GPU
# without a reload. What is drawn after the switch must be whole: a memo with a place (its map
# asks for the switch), then Settings scrolled to its Vault section, whose "Set up vault" button
# must be on screen (its fill counted in a screenshot), not a blank page.
# Run under tests/with_desktop.sh:
#   sh tests/with_desktop.sh /usr/bin/python3 tests/webkit/accelerated_paint_gtk.py build
# With SCREENSHOTS set to a folder, the screen is written there.
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_app import App, Headless, Home, check, exit_with_checks, screen_pixels  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
BUTTON = "#6D8CFD"  # the fill of a primary button


def vault_button_pixels(app, name):
    app.press("Settings")
    app.press("Vault", timeout=20)
    app.find("Set up vault", roles=["push button"], timeout=20)
    time.sleep(1.5)
    return screen_pixels(BUTTON, name)


def main():
    home = Home("com.quenlow.test.paint" + str(os.getpid()))
    host = Headless(os.path.join(BUILD, "quenlow-headless"), home)
    host.sql("INSERT INTO node (id, name, location_label, location_lat, location_lng) "
             "VALUES ('m-lisbon', 'Lisbon', 'Lisbon', 38.7, -9.1)")
    host.stop()
    app = App(os.path.join(BUILD, "quenlow"), home)
    try:
        if not check(app.ready(), "the main window comes up"):
            return
        before = vault_button_pixels(app, "gtk-vault-before-map")
        check(before >= 1000, f"before any map, the Vault section draws its button ({before} pixels)")
        app.press(app.find("Memos", prefix=True, timeout=20))
        app.press(app.find("Open Lisbon", timeout=30))
        check(app.find("Actions", timeout=30) is not None, "the memo with a place opens")
        time.sleep(3)  # its map asks for the GPU and draws
        after = vault_button_pixels(app, "gtk-vault-after-map")
        check(after >= 1000, f"after the map, the Vault section draws its button ({after} pixels)")
    finally:
        app.stop()
        home.remove()


if __name__ == "__main__":
    main()
    exit_with_checks()
