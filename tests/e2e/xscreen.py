"""The X display's root window and its pixels through libX11, for the scripts
that watch the running program from outside."""
import ctypes

X = ctypes.cdll.LoadLibrary("libX11.so.6")
X.XOpenDisplay.restype = ctypes.c_void_p
X.XDefaultRootWindow.restype = ctypes.c_ulong
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XFlush.argtypes = [ctypes.c_void_p]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


X.XGetImage.restype = ctypes.POINTER(XImage)
X.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
ZPIXMAP = 2


def open_root():
    """(display, root window) of $DISPLAY; exits the script when there is none."""
    d = X.XOpenDisplay(None)
    if not d:
        raise SystemExit("no X display")
    return d, X.XDefaultRootWindow(d)


def grab(d, root, x, y, w, h):
    """The rectangle's pixels as an XImage (4 bytes a pixel, blue first)."""
    return X.XGetImage(d, root, x, y, w, h, 0xFFFFFF, ZPIXMAP).contents


def drawn(img, enough=100):
    """The image holds a drawn picture: at least `enough` pixels (of every
    fourth column and row) other than the black and white of an empty X
    screen or of a window whose first frame has not come yet."""
    n = 0
    for y in range(0, img.height, 4):
        row = y * img.bytes_per_line
        for x in range(0, img.width, 4):
            o = row + 4 * x
            b, g, r = img.data[o], img.data[o + 1], img.data[o + 2]
            if not (r == g == b and r in (0, 255)):
                n += 1
                if n >= enough:
                    return True
    return False

