"""What a screen reader sees, through AT-SPI on a session bus of the test's
own (run under dbus-run-session): every control of the main window and of the
Options dialog is focusable and named, the button groups are radio buttons
with the pressed one checked, pressing one through its action runs it, the
keyboard's focus is reported, and the readout's name and value carry the
reading and follow it."""
import os
import time

import pyatspi

from driver import Tarvix, check, run, wait_for, xdotool

# The roles of the controls a user operates, as AT-SPI names them.
CONTROLS = {"push button", "radio button", "toggle button", "check box", "slider", "text",
            "entry", "spin button", "combo box"}
PRESSED_AT_START = {"10ms", "Free running", "Rising edge", "1:1 [0,3 V/DIV]", "ON"}
BUTTONS = {"50s", "30s", "10s", "5s", "3s", "1s", "100ms", "50ms", "30ms", "10ms", "5ms", "3ms",
           "Free running", "Triggered", "Rising edge", "Falling edge", "1:1 [0,3 V/DIV]",
           "1:10 [3 V/DIV]", "1:100 [30 V/DIV]", "ON", "OFF"}


def nodes(root):
    """Every accessible object below `root`, depth first."""
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        stack.extend(reversed([child for child in node]))


def states(node):
    return node.getState()


def find_application():
    def found():
        desktop = pyatspi.Registry.getDesktop(0)
        return next((app for app in desktop if app is not None and app.name == "tarvix"), None)
    return wait_for(found, "tarvix on the accessibility bus", timeout=15)


def frame(application, name):
    return next((node for node in application if node is not None and node.name == name), None)


def controls(root):
    return [node for node in nodes(root) if node.getRoleName() in CONTROLS]


def check_focusable_and_named(root, what):
    found = controls(root)
    check(found, f"{what}: no controls")
    for node in found:
        check(states(node).contains(pyatspi.STATE_FOCUSABLE),
              f"{what}: {node.getRoleName()} {node.name!r} is not focusable")
        check(node.name.strip() != "", f"{what}: a {node.getRoleName()} without a name")
    return found


def readout(window):
    return next((node for node in nodes(window) if node.name.startswith("Voltage")), None)


def reading(window):
    """(name, value) of the readout."""
    node = readout(window)
    check(node is not None, "the readout is seen")
    return node.name, node.queryValue().currentValue


def test(binary, workdir):
    app = Tarvix(binary, ["--signal", "dc::0.3"], workdir, os.path.join(workdir, "config"),
                 env={"QT_ACCESSIBILITY": "1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
    try:
        application = find_application()
        window = wait_for(lambda: frame(application, "Tarvix"), "the main window's frame")

        found = check_focusable_and_named(window, "main window")
        radios = {node.name: node for node in found if node.getRoleName() == "radio button"}
        check(set(radios) == BUTTONS, f"the radio buttons: {sorted(radios)}")
        check(any(node.getRoleName() == "slider" and node.name == "Trigger level" for node in found),
              "the trigger level")
        pressed = {name for name, node in radios.items()
                   if states(node).contains(pyatspi.STATE_CHECKED)}
        check(pressed == PRESSED_AT_START, f"pressed at start: {sorted(pressed)}")

        # The readout: 0.3 V of the simulated input, in its name and value.
        def settled():
            name, value = reading(window)
            return (name, value) if abs(value - 0.3) < 0.02 else None
        name, value = wait_for(settled, "the readout's reading")
        check(name == f"Voltage {value:.3f} V", f"the readout's name {name!r} for {value}")

        # "1:10" pressed as a screen reader presses it: checked, and the
        # reading follows through the divider.
        divider = radios["1:10 [3 V/DIV]"]
        action = divider.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        check("Press" in names, f"the button's actions: {names}")
        action.doAction(names.index("Press"))
        wait_for(lambda: states(divider).contains(pyatspi.STATE_CHECKED), "1:10 checked")
        check(not states(radios["1:1 [0,3 V/DIV]"]).contains(pyatspi.STATE_CHECKED),
              "1:1 no longer checked")

        def tenfold():
            name, value = reading(window)
            return (name, value) if abs(value - 3.0) < 0.2 else None
        name, value = wait_for(tenfold, "the reading through the divider")
        check(name == f"Voltage {value:.3f} V", f"the readout's name {name!r} for {value}")

        # The keyboard's focus is what assistive technology reports.
        app.key("Tab")
        focused = wait_for(lambda: [node for node in found
                                    if states(node).contains(pyatspi.STATE_FOCUSED)],
                           "a control reported focused")
        check(len(focused) == 1, f"one control has the focus: {[n.name for n in focused]}")

        # The Options dialog's controls: the fields, the two colour swatches,
        # OK and Cancel.
        app.key("F12")
        options = wait_for(lambda: frame(application, "Options"), "the Options dialog")
        named = {node.name for node in check_focusable_and_named(options, "Options")}
        for expected in ("Device ID", "Zero adjust", "Background colour", "Digits colour", "OK",
                         "Cancel"):
            check(expected in named, f"Options: {expected!r} among {sorted(named)}")
        app.key("Escape", window=xdotool("search", "--onlyvisible", "--name", "^Options$"))
        time.sleep(0.3)
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
