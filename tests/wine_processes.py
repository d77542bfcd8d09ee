"""The Linux processes of Windows programs that run under one Wine prefix, for the end-to-end and
soak tests' checks that nothing is left behind; and which kind of Windows a prefix is."""
import os


def prefix_arch(prefix):
    """win64 or win32, or None when `prefix` holds no Windows folder yet. (Wine's own record of it,
    in system.reg, is written only when the wineserver has saved the registry.)"""
    windows = os.path.join(prefix, "drive_c", "windows")
    if os.path.isdir(os.path.join(windows, "syswow64")):
        return "win64"
    return "win32" if os.path.isdir(os.path.join(windows, "system32")) else None


def programs_under_prefix(prefix, names):
    """(pid, name) of every process whose program file name (lower case) is in `names` and whose
    environment names WINEPREFIX=`prefix`."""
    marker = ("WINEPREFIX=" + prefix).encode()
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
            with open(f"/proc/{pid}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        name = os.path.basename(argv[0].decode(errors="replace").replace("\\", "/")).lower()
        if name in names and marker in environ:
            found.append((int(pid), name))
    return found
