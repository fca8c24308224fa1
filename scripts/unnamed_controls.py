#!/usr/bin/python3
"""Lists the focusable controls of Trawler's windows that a screen reader
finds without a name, over AT-SPI (run it with /usr/bin/python3 in the
program's session, with the accessibility bus running). Exits 1 when there
is one, 2 when the program is not found."""
import sys

import pyatspi


def walk(node, path, found):
    try:
        state = node.getState()
        role = node.getRoleName()
        name = node.name or ""
    except Exception:
        return
    here = path + [f"{role}:{name}"]
    if state.contains(pyatspi.STATE_FOCUSABLE) and state.contains(pyatspi.STATE_SHOWING) and not name.strip():
        found.append(" / ".join(here))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, here, found)


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [a for a in desktop if a is not None and a.name.lower().startswith("trawler")]
    if not apps:
        print("Trawler is not running on the accessibility bus", file=sys.stderr)
        return 2
    found = []
    for app in apps:
        for window in app:
            if window is not None:
                walk(window, [], found)
    for line in found:
        print("unnamed:", line)
    print(f"{len(found)} unnamed focusable control(s)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
