# SPDX-License-Identifier: GPL-3.0-or-later
"""Finds the X window of a process and asks it to close, the way a window manager would.

Xvfb runs without a window manager, so the WM_DELETE_WINDOW message is sent directly.
"""
import ctypes
import ctypes.util
import time

_x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x.XOpenDisplay.restype = ctypes.c_void_p
_x.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x.XDefaultRootWindow.restype = ctypes.c_ulong
_x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x.XInternAtom.restype = ctypes.c_ulong
_x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                          ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                          ctypes.POINTER(ctypes.c_uint)]
_x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
_x.XFree.argtypes = [ctypes.c_void_p]
_x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_x.XFlush.argtypes = [ctypes.c_void_p]
_x.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x.XCreateSimpleWindow.restype = ctypes.c_ulong
_x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                   ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                               ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
_x.XWindowEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long, ctypes.c_void_p]
_x.XStringToKeysym.restype = ctypes.c_ulong
_x.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x.XKeysymToKeycode.restype = ctypes.c_ubyte
_x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
_x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
_x.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
_x.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.c_int]
_x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                  ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                  ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                  ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
_x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
    [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
_x.XGetImage.restype = ctypes.c_void_p
_x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                         ctypes.c_ulong, ctypes.c_int]

# Other test programs open and close windows on the same display while the tree is walked; a window
# gone between listing and asking is skipped instead of ending this process (Xlib's default handler).
_XErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_x_errors = _XErrorHandler(lambda dpy, event: 0)
_x.XSetErrorHandler.argtypes = [_XErrorHandler]
_x.XSetErrorHandler.restype = ctypes.c_void_p
_x.XSetErrorHandler(_ignore_x_errors)

CLIENT_MESSAGE = 33


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _KeyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("x_root", ctypes.c_int), ("y_root", ctypes.c_int), ("state", ctypes.c_uint),
                ("keycode", ctypes.c_uint), ("same_screen", ctypes.c_int)]


class _PropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong),
                ("time", ctypes.c_ulong), ("state", ctypes.c_int)]


class _Event(ctypes.Union):
    _fields_ = [("message", _ClientMessage), ("key", _KeyEvent), ("property", _PropertyEvent),
                ("pad", ctypes.c_long * 24)]


KEY_PRESS, KEY_RELEASE = 2, 3
KEY_PRESS_MASK, KEY_RELEASE_MASK, PROPERTY_CHANGE_MASK = 1, 2, 1 << 22
XA_STRING, PROP_MODE_APPEND = 31, 2


def _children(dpy, win):
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not _x.XQueryTree(dpy, win, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids), ctypes.byref(n)):
        return []
    out = [kids[i] for i in range(n.value)]
    if kids:
        _x.XFree(kids)
    return out


def _find(dpy, win, title, pid):
    name = ctypes.c_char_p()
    if _x.XFetchName(dpy, win, ctypes.byref(name)) and name.value:
        found = name.value.decode(errors="replace").startswith(title)
        _x.XFree(name)
        if found and _pid_of(dpy, win) == pid:
            return win
    for child in _children(dpy, win):
        hit = _find(dpy, child, title, pid)
        if hit:
            return hit
    return 0


def _pid_of(dpy, win):
    atom = _x.XInternAtom(dpy, b"_NET_WM_PID", 1)
    if not atom:
        return None
    actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
    items, after = ctypes.c_ulong(), ctypes.c_ulong()
    prop = ctypes.POINTER(ctypes.c_ubyte)()
    if _x.XGetWindowProperty(dpy, win, atom, 0, 1, 0, 0, ctypes.byref(actual_type), ctypes.byref(actual_format),
                             ctypes.byref(items), ctypes.byref(after), ctypes.byref(prop)) != 0 or not prop:
        return None
    pid = ctypes.cast(prop, ctypes.POINTER(ctypes.c_ulong))[0] if items.value else None
    _x.XFree(prop)
    return pid


def wait_for_window(pid, timeout=60.0, title="Gravelwing"):
    """Returns the id of the window of process `pid` whose title starts with `title`, or 0 after the
    timeout. Always by process: tests running side by side share the display and open windows of the
    same title."""
    dpy = _x.XOpenDisplay(None)
    if not dpy:
        raise RuntimeError("no X display")
    try:
        end = time.time() + timeout
        while time.time() < end:
            win = _find(dpy, _x.XDefaultRootWindow(dpy), title, pid)
            if win:
                return win
            time.sleep(0.1)
        return 0
    finally:
        _x.XCloseDisplay(dpy)


def close_window(win):
    """Sends WM_DELETE_WINDOW to `win`."""
    dpy = _x.XOpenDisplay(None)
    try:
        ev = _Event()
        ev.message.type = CLIENT_MESSAGE
        ev.message.window = win
        ev.message.message_type = _x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        ev.message.format = 32
        ev.message.data[0] = _x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        ev.message.data[1] = 0
        _x.XSendEvent(dpy, win, 0, 0, ctypes.byref(ev))
        _x.XFlush(dpy)
    finally:
        _x.XCloseDisplay(dpy)


def _server_time(dpy):
    """The X server's clock now: the time stamp of a property change on a window of our own."""
    helper = _x.XCreateSimpleWindow(dpy, _x.XDefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0)
    _x.XSelectInput(dpy, helper, PROPERTY_CHANGE_MASK)
    _x.XChangeProperty(dpy, helper, _x.XInternAtom(dpy, b"GRAVELWING_TEST_TIME", 0), XA_STRING, 8,
                       PROP_MODE_APPEND, b"", 0)
    ev = _Event()
    _x.XWindowEvent(dpy, helper, PROPERTY_CHANGE_MASK, ctypes.byref(ev))
    _x.XDestroyWindow(dpy, helper)
    return ev.property.time


def press_key(win, key):
    """Sends a press and a release of `key` (an X key name such as "F5" or "Down") to `win` itself,
    whichever window has the focus.

    The events carry the server's current time. GLFW drops a key press whose time is not later than
    the last press of that key it saw, so events stamped 0 (as xdotool sends to a window without the
    focus) are lost for good once a real key event reached the window, as happens when it had the
    focus for a moment on a display shared with other tests.

    A key that has no keycode gets one first: an X server that resets when its last client leaves
    (Xvfb under plain xvfb-run) forgets what map_keys gave before the clients connected."""
    dpy = _x.XOpenDisplay(None)
    if not dpy:
        raise RuntimeError("no X display")
    try:
        keysym = _x.XStringToKeysym(key.encode())
        if not keysym:
            raise ValueError("no key named " + key)
        keycode = _x.XKeysymToKeycode(dpy, keysym)
        if not keycode:
            _map_missing(dpy, [keysym])
            keycode = _x.XKeysymToKeycode(dpy, keysym)
        if not keycode:
            raise RuntimeError("no keycode for " + key)
        ev = _Event()
        ev.key.display = dpy
        ev.key.window = win
        ev.key.root = _x.XDefaultRootWindow(dpy)
        ev.key.time = _server_time(dpy)
        ev.key.x = ev.key.y = ev.key.x_root = ev.key.y_root = 1
        ev.key.keycode = keycode
        ev.key.same_screen = 1
        for kind, mask in ((KEY_PRESS, KEY_PRESS_MASK), (KEY_RELEASE, KEY_RELEASE_MASK)):
            ev.key.type = kind
            if not _x.XSendEvent(dpy, win, 1, mask, ctypes.byref(ev)):
                raise RuntimeError("the key event could not be sent")
        _x.XFlush(dpy)
    finally:
        _x.XCloseDisplay(dpy)


def _map_missing(dpy, keysyms):
    """Gives each of `keysyms` that no key has yet a keycode of its own that has none."""
    low, high = ctypes.c_int(), ctypes.c_int()
    _x.XDisplayKeycodes(dpy, ctypes.byref(low), ctypes.byref(high))
    count = high.value - low.value + 1
    per = ctypes.c_int()
    table = _x.XGetKeyboardMapping(dpy, low.value, count, ctypes.byref(per))
    free = [low.value + i for i in range(count) if all(table[i * per.value + j] == 0 for j in range(per.value))]
    _x.XFree(table)
    for keysym in keysyms:
        if _x.XKeysymToKeycode(dpy, keysym):
            continue
        if not free:
            raise RuntimeError("no free keycode for keysym %#x" % keysym)
        symbol = ctypes.c_ulong(keysym)
        _x.XChangeKeyboardMapping(dpy, free.pop(), 1, ctypes.byref(symbol), 1)
    _x.XSync(dpy, 0)


def map_keys(names):
    """Gives each keysym of `names` that no key has yet (letters beyond a US keyboard, such as
    "udiaeresis") a keycode of its own that has none, for as long as the X server keeps its keyboard
    map. A client started afterwards reads it with its keyboard map; xdotool's own remapping lasts only
    for its one key and is gone before a client translates the event."""
    dpy = _x.XOpenDisplay(None)
    if not dpy:
        raise RuntimeError("no X display")
    try:
        keysyms = []
        for name in names:
            keysym = _x.XStringToKeysym(name.encode())
            if not keysym:
                raise ValueError("no key named " + name)
            keysyms.append(keysym)
        _map_missing(dpy, keysyms)
    finally:
        _x.XCloseDisplay(dpy)


class _Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


def window_pixels(win):
    """What `win` shows now, as the X server has it (not the client's own screenshot, which needs keys
    the client may be holding): (width, height, rows of 4-byte pixels, blue first), or None when the
    window is gone."""
    dpy = _x.XOpenDisplay(None)
    if not dpy:
        raise RuntimeError("no X display")
    try:
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not _x.XGetGeometry(dpy, win, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y), ctypes.byref(w),
                               ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth)):
            return None
        ZPIXMAP, ALL_PLANES = 2, 0xFFFFFFFF
        pointer = _x.XGetImage(dpy, win, 0, 0, w.value, h.value, ALL_PLANES, ZPIXMAP)
        if not pointer:
            return None
        image = _Image.from_address(pointer)
        if image.bits_per_pixel != 32:
            image.destroy_image(pointer)
            raise RuntimeError("a %d-bit display; the tests expect 32 bits a pixel" % image.bits_per_pixel)
        rows = [ctypes.string_at(image.data + row * image.bytes_per_line, image.width * 4)
                for row in range(image.height)]
        size = (image.width, image.height)
        image.destroy_image(pointer)
        return size[0], size[1], rows
    finally:
        _x.XCloseDisplay(dpy)


def wait_for_text(path, text, timeout=60.0):
    """True once the file at `path` contains `text`; False after the timeout."""
    end = time.time() + timeout
    while time.time() < end:
        try:
            with open(path, errors="replace") as f:
                if text in f.read():
                    return True
        except OSError:
            pass
        time.sleep(0.05)
    return False


if __name__ == "__main__":
    # For test programs in C++: "xwindow.py key PID KEY" sends KEY to the window of process PID;
    # "xwindow.py id PID" prints that window's id. Both exit 1 when the window does not appear.
    # "xwindow.py window-key WINDOW KEY" sends KEY to a window whose id is known; "xwindow.py keymap
    # KEY..." gives keys missing from the keyboard a keycode (before the client starts).
    import sys

    if len(sys.argv) == 4 and sys.argv[1] == "key":
        found = wait_for_window(int(sys.argv[2]))
        if not found:
            sys.exit(1)
        press_key(found, sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "window-key":
        press_key(int(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) >= 3 and sys.argv[1] == "keymap":
        map_keys(sys.argv[2:])
    elif len(sys.argv) == 3 and sys.argv[1] == "id":
        found = wait_for_window(int(sys.argv[2]))
        if not found:
            sys.exit(1)
        print(found)
    else:
        sys.exit("usage: xwindow.py key PID KEY | xwindow.py id PID | xwindow.py window-key WINDOW KEY | "
                 "xwindow.py keymap KEY...")
