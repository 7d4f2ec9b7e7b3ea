"""Reading the client's windows from outside through AT-SPI: the text of a message box, the
text of an entry. GTK offers its widgets on the accessibility bus of the session bus, so the
tests need one (scripts/test runs them under dbus-run-session)."""

import os
import warnings

# pyatspi calls GObject methods that newer at-spi marks deprecated; nothing to act on here.
warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")

try:
    import pyatspi
except ImportError:  # Debian's python3-pyatspi serves /usr/bin/python3 only
    pyatspi = None

OK_NAMES = ("OK", "确定")


def unavailable_reason():
    """Why windows cannot be read here, or None when they can."""
    if pyatspi is None:
        return "python3-pyatspi is not installed for this Python"
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        return "no session bus: run under dbus-run-session"
    return None


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # the window went away while it was read
        return []


def walk(node):
    yield node
    for child in children(node):
        if child is not None:
            yield from walk(child)


def role_of(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def application(pid):
    """The accessible application of the process, or None while it has not registered."""
    for app in children(pyatspi.Registry.getDesktop(0)):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def nodes(pid, role, name=None):
    """The process's accessible objects of this role (and name)."""
    app = application(pid)
    if app is None:
        return []
    return [n for n in walk(app) if role_of(n) == role and (name is None or n.name == name)]


def text_of(node):
    """The node's own text; empty when it has none."""
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return ""


def message_boxes(pid):
    """The message boxes the process shows now, as (box, text), text being its labels' lines."""
    app = application(pid)
    if app is None:
        return []
    boxes = []
    for window in children(app):
        if window is None or role_of(window) != "alert":
            continue
        lines = [n.name for n in walk(window) if role_of(n) == "label" and n.name]
        boxes.append((window, "\n".join(lines)))
    return boxes


def press(box, names=OK_NAMES):
    """Activates the box's button with one of these names."""
    for node in walk(box):
        if role_of(node) == "push button" and node.name in names:
            node.queryAction().doAction(0)
            return
    raise AssertionError(f"no button {names} in the message box")


def entry_text(pid, name):
    """The text of the process's entry with this accessible name, or None when there is none."""
    app = application(pid)
    if app is None:
        return None
    for node in walk(app):
        if role_of(node) in ("text", "password text", "entry") and node.name == name:
            text = node.queryText()
            return text.getText(0, text.characterCount)
    return None


def window(pid, title):
    """The process's shown window with this title, or None."""
    app = application(pid)
    if app is None:
        return None
    for node in children(app):
        if node is not None and role_of(node) == "frame" and node.name == title:
            return node
    return None


def buttons(root, name):
    """The push buttons under root with this accessible name."""
    return [n for n in walk(root) if role_of(n) == "push button" and n.name == name]


def button(root, name):
    """The one push button under root with this name; fails when there is none or several."""
    found = buttons(root, name)
    if len(found) != 1:
        raise AssertionError(f"{len(found)} buttons named {name!r}")
    return found[0]


def action_names(node):
    action = node.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def do_action(node, name="click"):
    """Performs the node's action of this name, as a screen reader would."""
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            if not action.doAction(i):
                raise AssertionError(f"{node.name!r} refused the action {name!r}")
            return
    raise AssertionError(f"{node.name!r} has no action {name!r}: {action_names(node)}")


def has_state(node, state):
    try:
        return node.getState().contains(state)
    except Exception:
        return False


def set_entry_text(root, name, text):
    """Writes the text into the entry under root with this name through EditableText."""
    for node in walk(root):
        if role_of(node) in ("text", "password text", "entry") and node.name == name:
            node.queryEditableText().setTextContents(text)
            return
    raise AssertionError(f"no entry named {name!r}")
