"""What a screen reader is told about the window, read through the
accessibility service (AT-SPI) as a screen reader reads it: the window is a
frame named Kestrove; the tool buttons Open, Save and About each say their
access key; the hidden Settings button is not there to be pressed; the list
of names has a name."""
import sys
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
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("the window as a screen reader meets it: a frame, Open, Save and About with their "
          f"access keys, no Settings, the list named {tables[0].name!r}")


if __name__ == "__main__":
    main()
