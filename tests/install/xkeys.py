#!/usr/bin/env python3
"""Acts as a user at the keyboard of a virtual X server ($DISPLAY), through
the XTEST extension: waits for windows by their title, gives one the focus,
presses keys and types text. For the install tests, which drive the
installed program's real dialogs.

  xkeys.py STEP...    steps, in order:
    wait TITLE        until a shown window has this title (30 s at most)
    gone TITLE        until no shown window has it
    focus TITLE       the keyboard focus to that window
    key SPEC          one key with modifiers: "Return", "Down", "alt+f"
    type TEXT         the characters of TEXT (Latin-1 keys, shift as needed)
    sleep SECONDS
Exits 1 with the titles shown when a wait times out.
"""
import ctypes
import ctypes.util
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
Window = ctypes.c_ulong


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
x11.XSetInputFocus.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_ulong]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XkbKeycodeToKeysym.restype = ctypes.c_ulong
x11.XkbKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.c_int]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("xkeys: cannot open the display")

# X errors counted, not fatal: a window the program is still mapping (or has
# just destroyed) refuses the focus or its name for a moment, and Xlib's own
# handler would end this script on the first of them.
x_errors = []
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
on_x_error = ERROR_HANDLER(lambda _display, _event: x_errors.append(1) or 0)
x11.XSetErrorHandler.restype = ctypes.c_void_p
x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]
x11.XSetErrorHandler(on_x_error)
MODIFIERS = {"alt": "Alt_L", "shift": "Shift_L", "ctrl": "Control_L"}


def shown_windows(parent=None):
    """(window, title) of every window that has a title (Qt destroys a
    closed dialog's window)."""
    parent = parent or x11.XDefaultRootWindow(display)
    root, up, children, count = Window(), Window(), ctypes.POINTER(Window)(), ctypes.c_uint()
    if not x11.XQueryTree(display, parent, ctypes.byref(root), ctypes.byref(up), ctypes.byref(children),
                          ctypes.byref(count)):
        return []
    found = []
    for k in range(count.value):
        w = children[k]
        name = ctypes.c_char_p()
        if x11.XFetchName(display, w, ctypes.byref(name)) and name.value is not None:
            found.append((w, name.value.decode("utf-8", "replace")))
        found.extend(shown_windows(w))
    if children:
        x11.XFree(children)
    return found


def find(title):
    return [w for w, t in shown_windows() if t == title]


def wait(title, present=True, seconds=30.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if bool(find(title)) == present:
            return
        time.sleep(0.1)
    titles = ", ".join(sorted({t for _, t in shown_windows()}))
    sys.exit(f"xkeys: '{title}' {'never shown' if present else 'still shown'}; shown: {titles}")


def focus(title, seconds=30.0):
    """The keyboard focus to the window, once it is shown and takes it."""
    end = time.monotonic() + seconds
    while True:
        wait(title, seconds=seconds)
        x_errors.clear()
        windows = find(title)
        if windows:
            x11.XSetInputFocus(display, windows[0], 2, 0)  # RevertToParent, CurrentTime
            x11.XSync(display, 0)
        if windows and not x_errors:
            break
        if time.monotonic() > end:
            sys.exit(f"xkeys: '{title}' never took the focus")
        time.sleep(0.1)
    time.sleep(0.2)


def keycode(keysym):
    code = x11.XKeysymToKeycode(display, keysym)
    if not code:
        sys.exit(f"xkeys: no key gives keysym {keysym:#x}")
    return code, x11.XkbKeycodeToKeysym(display, code, 0, 0) != keysym


def press(keysym, modifiers=()):
    code, shifted = keycode(keysym)
    held = [keycode(x11.XStringToKeysym(m.encode()))[0] for m in modifiers]
    if shifted:
        held.append(keycode(x11.XStringToKeysym(b"Shift_L"))[0])
    for m in held:
        xtst.XTestFakeKeyEvent(display, m, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
    for m in reversed(held):
        xtst.XTestFakeKeyEvent(display, m, 0, 0)
    x11.XSync(display, 0)
    time.sleep(0.05)


def key(spec):
    *mods, name = spec.split("+")
    keysym = x11.XStringToKeysym(name.encode())
    if not keysym:
        sys.exit(f"xkeys: unknown key '{name}'")
    press(keysym, [MODIFIERS[m] for m in mods])


def main(steps):
    while steps:
        verb, arg, steps = steps[0], steps[1], steps[2:]
        if verb == "wait":
            wait(arg)
        elif verb == "gone":
            wait(arg, present=False)
        elif verb == "focus":
            focus(arg)
        elif verb == "key":
            key(arg)
        elif verb == "type":
            for c in arg:
                press(ord(c))
        elif verb == "sleep":
            time.sleep(float(arg))
        else:
            sys.exit(f"xkeys: unknown step '{verb}'")


if __name__ == "__main__":
    if len(sys.argv) % 2 == 0:
        sys.exit(__doc__)
    main(sys.argv[1:])
