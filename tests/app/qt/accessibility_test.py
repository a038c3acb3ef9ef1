"""What a screen reader is told about the window, read through the
accessibility service (AT-SPI) as a screen reader reads it: the window is a
frame named Kestrove; the tool buttons Open, Save and About each say their
access key; the hidden Settings button is not there to be pressed; the list
of names has a name; a file opened that is no module leaves the list empty
with a description that says so; on a window too narrow for the tool bar,
its overflow button has a name."""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def window_tree(seconds=30):
    """The nodes of the window once its frame is there."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "kestrove":
                nodes = list(walk(app))
                if any(n.getRoleName() == "frame" and n.name == "Kestrove" for n in nodes):
                    return nodes
                if any(n.name == "Kestrove" for n in nodes):
                    return nodes  # there, but not as a frame: the checks below say so
        time.sleep(0.2)
    sys.exit("FAIL: no window named Kestrove reached the accessibility service")


def key_binding(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        return None
    return action.getKeyBinding(names.index("Press"))


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press"))


def wait_for(find, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    return None


def app_nodes():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "kestrove":
            return list(walk(app))
    return []


def open_through_the_dialog(buttons, path):
    """Presses Open, types `path` into the dialog's file name and presses
    its Open button, as a screen reader's user would."""
    press(buttons["Open"])
    dialog = wait_for(lambda: next((n for n in app_nodes() if n.getRoleName() in
                                    ("dialog", "file chooser") and n.name == "Open"), None))
    if dialog is None:
        return "the Open dialog did not reach the accessibility service"
    nodes = list(walk(dialog))
    fields = [n for n in nodes if n.getRoleName() == "text" and "editable" in
              [s.lower() for s in map(pyatspi.stateToString, n.getState().getStates())]]
    named = [n for n in fields if "name" in (n.name or "").lower()] or fields
    if not named:
        return "the Open dialog has no file name field"
    named[0].queryEditableText().setTextContents(path)
    openers = [n for n in nodes if n.getRoleName() == "push button" and n.name == "Open"]
    if not openers:
        return "the Open dialog has no Open button"
    press(openers[0])
    if wait_for(lambda: None if any(n.name == "Open" and n.getRoleName() in
                                    ("dialog", "file chooser") for n in app_nodes()) else True,
                15) is None:
        return "the Open dialog stayed open"
    return None


def main():
    nodes = window_tree()
    failures = []
    windows = [n for n in nodes if n.name == "Kestrove"]
    if not windows or windows[0].getRoleName() != "frame":
        failures.append(f"the window is announced as {windows[0].getRoleName() if windows else 'nothing'!r}, not a frame")
    buttons = {n.name: n for n in nodes if n.getRoleName() == "push button"}
    for name, key in (("Open", "O"), ("Save", "S"), ("About", "A")):
        if name not in buttons:
            failures.append(f"no button {name}")
            continue
        binding = key_binding(buttons[name]) or ""
        if binding.replace("<", "").replace(">", "+").lower() not in (f"alt+{key}".lower(),):
            failures.append(f"the button {name} gives the key binding {binding!r}, not Alt+{key}")
    if "Settings" in buttons or any(n.name == "Settings" for n in nodes):
        failures.append("the hidden Settings button is offered to be pressed")
    tables = [n for n in nodes if n.getRoleName() == "table"]
    if not tables or not tables[0].name:
        failures.append("the list of names has no name")
    description = ""
    if tables and "Open" in buttons:
        with tempfile.NamedTemporaryFile(suffix=".dll", delete=False) as text:
            text.write(b"not a module at all" * 10)
        try:
            failure = open_through_the_dialog(buttons, text.name)
        finally:
            os.unlink(text.name)
        if failure:
            failures.append(failure)
        else:
            description = wait_for(lambda: tables[0].description or None, 10) or ""
            if description != "Not a PE/COFF module":
                failures.append(f"the empty list is described as {description!r}")
    # Narrowed until the tool bar's buttons do not fit: its overflow button
    # has a name too.
    subprocess.run(["wmctrl", "-r", "Kestrove", "-e", "0,-1,-1,60,300"], check=False)
    time.sleep(1)
    unnamed = [n for n in app_nodes() if n.getRoleName() == "push button" and not n.name]
    overflow = [n for n in app_nodes() if n.getRoleName() == "push button" and
                n.name == "More buttons"]
    if unnamed:
        failures.append(f"{len(unnamed)} push button(s) without a name on a narrow window")
    if not overflow:
        failures.append("no overflow button named 'More buttons' on a narrow window")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("the window as a screen reader meets it: a frame, Open, Save and About with their "
          f"access keys, no Settings, the list named {tables[0].name!r}, described as "
          f"{description!r} after a file that is no module, the overflow button named")


if __name__ == "__main__":
    main()
