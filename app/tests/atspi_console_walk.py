#!/usr/bin/python3
"""The console as a screen reader reads it: through AT-SPI, the desktop's
accessibility bus. Starts the console on a simulated viewer, finds it on the
bus and checks, in the design texts, in English and in Dutch, that every
control that takes the focus has a name of its own, and that the sound-track
rows are named by slide.

    atspi_console_walk.py CONSOLE

Run it on a display with a session bus (atspi_console_walk.sh gives it
both). Exit code 0 when all is well, 1 with the unnamed controls listed,
77 when there is no accessibility bus to be had.
"""

import os
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:
    print("SKIP: python3-pyatspi is not installed")
    sys.exit(77)

SKIP = 77
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "text", "entry", "password text",
    "combo box", "spin button", "slider", "list",
}
ROW_NAMES = {
    "English": ("Slide {} sound track", "Choose audio file for slide {}", "Play slide {}"),
    "Dutch": ("Geluidsspoor dia {}", "Audiobestand kiezen voor dia {}", "Dia {} afspelen"),
}


def find_application(name, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            application = desktop.getChildAtIndex(i)
            if application is not None and application.name == name:
                return application
        time.sleep(0.2)
    return None


def labels_of(node):
    texts = []
    for relation in node.getRelationSet():
        if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
            continue
        for i in range(relation.getNTargets()):
            target = relation.getTarget(i)
            if target.getRoleName() == "label":  # a group's title is no label of its own
                texts.append(target.name)
    return texts


def walk(node, group, found):
    """Every focusable control under node, with the title of the group it stands in."""
    role = node.getRoleName()
    if role == "panel" and node.name:
        group = node.name
    if role in CONTROL_ROLES and node.getState().contains(pyatspi.STATE_FOCUSABLE) \
            and node.getState().contains(pyatspi.STATE_VISIBLE):
        found.append((node, group))
        if role == "combo box":
            return  # its items are the list's, not controls
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, group, found)


def says_something(text, group):
    text = (text or "").strip()
    return bool(text) and text.strip(".\u2026") != "" and text != group


def unnamed_controls(window):
    found = []
    walk(window, "", found)
    problems = []
    for node, group in found:
        role = node.getRoleName()
        # A drop-down list's name is its current item; its label names it.
        own = "" if role == "combo box" else node.name
        if not (says_something(own, group) or any(says_something(l, group) for l in labels_of(node))):
            problems.append(f"{role} '{node.name}' in '{group}' labelled {labels_of(node)}")
    return found, problems


def named(found, role, name):
    return any(node.getRoleName() == role and node.name == name for node, _ in found)


def choose_menu_item(window, text):
    def search(node):
        if node.getRoleName() == "menu item" and node.name == text:
            return node
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            hit = search(child) if child is not None else None
            if hit is not None:
                return hit
        return None
    item = search(window)
    if item is None:
        return False
    item.queryAction().doAction(0)
    return True


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    folder = tempfile.mkdtemp(prefix="velmora-atspi-")
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                       SDL_AUDIODRIVER="dummy", VELMORA_PORT="sim:" + os.path.join(folder, "viewer"))
    with open(os.path.join(folder, "console.log"), "w") as log:
        console = subprocess.Popen([sys.argv[1], "--folder", folder], env=environment, stdout=log,
                                   stderr=subprocess.STDOUT)
    try:
        try:
            application = find_application("Velmora_viewer", 30)
        except Exception as error:  # no bus, no registry
            print(f"SKIP: the accessibility bus cannot be had ({error})")
            return SKIP
        if application is None:
            print("SKIP: the console never appeared on the accessibility bus")
            return SKIP
        window = application.getChildAtIndex(0)
        failures = []
        for texts, item, rows in (("design texts", None, "English"), ("English", "English", "English"),
                                  ("Dutch", "Nederlands", "Dutch")):
            if item and not choose_menu_item(window, item):
                failures.append(f"{texts}: no menu item '{item}'")
                continue
            time.sleep(1.0)  # the engine applies the texts, the window shows them
            found, problems = unnamed_controls(window)
            failures += [f"{texts}: unnamed {p}" for p in problems]
            track, choose, play = (n.format(4) for n in ROW_NAMES[rows])
            for role, name in (("text", track), ("push button", choose), ("push button", play)):
                if not named(found, role, name):
                    failures.append(f"{texts}: no focusable {role} '{name}'")
            print(f"{texts}: {len(found)} focusable controls, {len(problems)} without a name")
        for failure in failures:
            print("FAIL:", failure)
        return 1 if failures else 0
    finally:
        console.terminate()
        try:
            console.wait(10)
        except subprocess.TimeoutExpired:
            console.kill()


if __name__ == "__main__":
    sys.exit(main())
