#!/usr/bin/python3
"""Prints what a screen reader finds in a running program over AT-SPI: every
window of the application named on the command line, as an indented tree of
role and name, and then the controls that have no name ("NAMELESS ...").
Exit status 1 when there is such a control. Needs python3-pyatspi and the
desktop's accessibility bus (at-spi2-core); Qt programs answer on it with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1."""
import sys

import pyatspi

# Roles a user lands on or reads: these need a name.
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_TABLE, pyatspi.ROLE_LIST,
    pyatspi.ROLE_TREE, pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_SLIDER, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_MENU_ITEM,
    pyatspi.ROLE_MENU,
}
# Windows need a name (their title); inside a window a "frame" is a plain
# container (Qt's QFrame) and needs none.
WINDOWS = {pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW}
# Cells, rows and headers of tables and lists carry their text as their name;
# they are listed but not required to have one (an empty cell is empty).
PARTS = {pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_ROW,
         pyatspi.ROLE_COLUMN_HEADER, pyatspi.ROLE_ROW_HEADER}


def walk(node, depth, path, nameless, out, max_children=40):
    try:
        role = node.getRole()
        name = node.name or ""
        role_name = node.getRoleName()
        states = node.getState()
        showing = states.contains(pyatspi.STATE_SHOWING)
    except Exception as e:  # a window closing under the walk
        out.append("  " * depth + f"<gone: {e}>")
        return
    out.append("  " * depth + f"{role_name}: {name!r}")
    here = path + [f"{role_name} {name!r}" if name else role_name]
    needs_name = role in CONTROLS or (role in WINDOWS and depth == 1)
    if needs_name and not name.strip() and showing:
        nameless.append(" / ".join(here))
    if role in PARTS:
        return
    count = node.childCount
    for i in range(min(count, max_children)):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, here, nameless, out)
    if count > max_children:
        out.append("  " * (depth + 1) + f"... {count - max_children} more")


def main():
    app_name = sys.argv[1] if len(sys.argv) > 1 else "fmreader"
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [a for a in desktop if a is not None and a.name == app_name]
    if not apps:
        print(f"no application {app_name!r} on the accessibility bus", file=sys.stderr)
        return 2
    nameless, out = [], []
    for app in apps:
        walk(app, 0, [], nameless, out)
    print("\n".join(out))
    for n in nameless:
        print("NAMELESS " + n)
    return 1 if nameless else 0


if __name__ == "__main__":
    sys.exit(main())
