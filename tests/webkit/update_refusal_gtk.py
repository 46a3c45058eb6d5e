# A refused update in the real desktop app: the application (quenlow-update-feed-gtk, the same
# start-up and interface with its updater on a loopback HTTPS feed) finds 1.3.0 at launch and
# offers it in the banner; "Update now" downloads a file that does not match its signature, and
# the banner keeps its own sentence with the updater's refusal beneath it (look at the
# screenshot: "The update couldn't be installed…" over "The update's signature is not valid…").
# Run under tests/with_desktop.sh:
#   sh tests/with_desktop.sh /usr/bin/python3 tests/webkit/update_refusal_gtk.py build/quenlow-update-feed-gtk
# With SCREENSHOTS set to a folder, the banner is written there.
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_app import App, Home, check, exit_with_checks, screenshot  # noqa: E402

APP = os.path.abspath(sys.argv[1])


def main():
    home = Home("com.quenlow.test.update" + str(os.getpid()))
    app = App(APP, home)
    try:
        if not check(app.ready(), "the main window comes up"):
            print(app.log_tail())
            return
        update_now = app.find("Update now", roles=["push button"], timeout=60)
        check(update_now is not None, "the launch's check offers the update in the banner")
        screenshot("gtk-update-banner-offered")
        if update_now is None:
            return
        app.press(update_now)
        # The banner's lines are not in the accessibility tree (WebKitGTK exposes the live
        # region's buttons only): the failed state shows as its Try again, the lines on screen.
        check(app.find("Try again", roles=["push button"], timeout=60) is not None, "the installation fails: Try again")
        time.sleep(0.5)
        screenshot("gtk-update-banner-refused")
    finally:
        app.stop()
        home.remove()


if __name__ == "__main__":
    main()
    exit_with_checks()
