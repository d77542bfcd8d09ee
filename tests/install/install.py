#!/usr/bin/env python3
"""Tests of what Windows users get: the resources of kova.scr and of the installer, read back from
the files with wrestool, and the installer and uninstaller run silently in a fresh Wine prefix of
either kind (32-bit Windows, or 64-bit Windows where a 32-bit program's system folder is SysWOW64).

Run one case with --case NAME; --list prints the names. The install case needs an X display (the
installed saver is started); it makes, and removes, a Wine prefix of its own.
"""

import argparse
import hashlib
import os
import shutil
import struct
import subprocess
import sys

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path[:0] = [TESTS, os.path.join(TESTS, "host")]
from harness import check, check_equal, listed_or_unknown, outcome, poll  # noqa: E402
from kova_session import glow_pixels  # noqa: E402
from drivers.pe_resources import (RT_GROUP_ICON, RT_ICON, RT_VERSION, RT_DIALOG, icon_images,  # noqa: E402
                          read_resource, resource_list, string_resource, version_info)
from drivers.wine import Prefix  # noqa: E402

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


LANG_JAPANESE = 1041
CP_SHIFT_JIS = 932

# The about dialog and the icon as they have always been: they must never change.
UNCHANGED = {
    (RT_DIALOG, 102): "3be2a8bc625da9474e46078e3dc835ab3d9b354c14d4441074c12da205fd4003",
    (RT_GROUP_ICON, 101): "a0c9d012e2bf6b2fe05c2d97cb5594d97cf2f539e97935c12abd7a3562f4d9bf",
    (RT_ICON, 1): "e6dff5777a9b6179e1c6a53870432b60a4edb58394ec0032b8cf0908054a61ff",
}


# --- resources ---------------------------------------------------------------------------------

def version_numbers(text):
    major, minor = text.split(".")
    return (int(major), int(minor), 0, 0)


@case
def program_resources(args):
    listing = resource_list(args.saver)
    for kind, name, language, _ in listing:
        check_equal(LANG_JAPANESE, language, f"language of resource {kind}/{name}")
    for (kind, name), digest in UNCHANGED.items():
        data = read_resource(args.saver, kind, name)
        check_equal(digest, hashlib.sha256(data).hexdigest(), f"resource {kind}/{name} changed")
    check_equal("KOVA", string_resource(args.saver, 1), "string 1")

    versions = [(name, language) for kind, name, language, _ in listing if kind == RT_VERSION]
    check_equal([("1", LANG_JAPANESE)], versions, "version resources")
    info = version_info(read_resource(args.saver, RT_VERSION, 1))
    numbers = version_numbers(args.version)
    check_equal(numbers, info["file"], "file version numbers")
    check_equal(numbers, info["product"], "product version numbers")
    check_equal([(LANG_JAPANESE, CP_SHIFT_JIS)], info["translations"], "translations")
    strings = info["strings"].get("041103a4")
    check(strings, f"no Japanese string table: {sorted(info['strings'])}")
    for key, value in [("ProductName", "KOVA"), ("FileVersion", args.version),
                       ("ProductVersion", args.version), ("FileDescription", "KOVA screen saver"),
                       ("OriginalFilename", "kova.scr")]:
        check_equal(value, strings.get(key), key)


@case
def installer_resources(args):
    info = version_info(read_resource(args.setup, RT_VERSION, 1))
    numbers = version_numbers(args.version)
    check_equal(numbers, info["file"], "file version numbers")
    check_equal(numbers, info["product"], "product version numbers")
    check(info["strings"], "no version strings")
    for table, strings in info["strings"].items():
        for key, value in [("ProductName", "KOVA"), ("ProductVersion", args.version),
                           ("FileVersion", args.version)]:
            check_equal(value, strings.get(key), f"{table} {key}")

    # The installer's icon is KOVA's, image for image.
    groups = [name for kind, name, _, _ in resource_list(args.setup) if kind == RT_GROUP_ICON]
    check_equal(1, len(groups), "icon groups")
    group = read_resource(args.setup, RT_GROUP_ICON, groups[0])
    _, _, count = struct.unpack_from("<HHH", group, 0)
    with open(args.icon, "rb") as f:
        wanted = icon_images(f.read())
    found = []
    for i in range(count):
        w, h, colours, _, _, bpp, size, number = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        found.append((w, h, colours, bpp, read_resource(args.setup, RT_ICON, number)))
    check_equal(len(wanted), len(found), "icon images")
    for want, got in zip(wanted, found):
        check_equal(want[:4], got[:4], "icon image size and colours")
        check(want[4] == got[4], f"icon image {want[:2]} differs from kova.ico")


# --- install and uninstall ---------------------------------------------------------------------

UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KOVA"
DESKTOP_KEY = "HKCU\\Control Panel\\Desktop"
FOREIGN_SAVER = "C:\\windows\\system32\\other.scr"
EXIT_NOT_INSTALLED = 3


class Layout:
    """Where a 32-bit installer's things belong in a prefix of one kind."""

    def __init__(self, arch):
        wow64 = arch == "win64"
        self.scr = "C:\\windows\\SysWOW64\\kova.scr" if wow64 else "C:\\windows\\system32\\kova.scr"
        self.other_scr = "C:\\windows\\system32\\kova.scr" if wow64 else None
        self.folder = "C:\\Program Files (x86)\\KOVA" if wow64 else "C:\\Program Files\\KOVA"
        # The view the key belongs in, and the one it must not be in.
        self.view, self.wrong_view = ("32", "64") if wow64 else ("32", None)


def run_installer(prefix, setup, *options, locale="ja_JP.UTF-8"):
    """Runs the installer silently to its end, on a system of that locale; returns its exit
    code."""
    code = prefix.run("wine", setup, "/S", *options, env={"LC_ALL": locale}).returncode
    prefix.settle()
    return code


def run_quiet_uninstall(prefix, layout):
    """Runs the registered quiet uninstall command as the system would, and waits for it."""
    command = prefix.reg(UNINSTALL_KEY, "QuietUninstallString", layout.view)
    check_equal(f'"{layout.folder}\\uninstall.exe" /S', command, "QuietUninstallString")
    batch = os.path.join(prefix.drive, "kova-uninstall.bat")
    with open(batch, "w", newline="\r\n") as f:
        f.write(f"@echo off\n{command}\nexit /b %ERRORLEVEL%\n")
    check_equal(0, prefix.run("wine", "cmd", "/c", "C:\\kova-uninstall.bat").returncode,
                "uninstaller exit code")
    prefix.settle()
    os.remove(batch)


def check_installed(prefix, layout, args):
    with open(prefix.unix(layout.scr), "rb") as f, open(args.saver, "rb") as g:
        check(f.read() == g.read(), f"{layout.scr} is not the built kova.scr")
    if layout.other_scr:
        check(not os.path.exists(prefix.unix(layout.other_scr)), f"{layout.other_scr} written")
    check(os.path.isfile(prefix.unix(layout.folder + "\\uninstall.exe")), "no uninstaller")
    reg = lambda value: prefix.reg(UNINSTALL_KEY, value, layout.view)
    expected = {
        "DisplayName": "KOVA", "DisplayVersion": args.version, "Publisher": "KOVA Project",
        "DisplayIcon": layout.scr + ",0", "InstallLocation": layout.folder,
        "UninstallString": f'"{layout.folder}\\uninstall.exe"',
        "NoModify": "0x1", "NoRepair": "0x1",
    }
    for value, data in expected.items():
        check_equal(data.lower(), (reg(value) or "").lower(), f"uninstall entry {value}")
    size_kib = int(reg("EstimatedSize") or "0", 16)
    scr_kib = os.path.getsize(prefix.unix(layout.scr)) // 1024
    check(scr_kib <= size_kib <= scr_kib + 200, f"EstimatedSize {size_kib} KiB")
    if layout.wrong_view:
        check(not prefix.key_exists(UNINSTALL_KEY, layout.wrong_view),
              f"uninstall entry in the {layout.wrong_view}-bit view")


def check_nothing_left(prefix, layout):
    for path in (layout.scr, layout.folder):
        check(not os.path.exists(prefix.unix(path)), f"{path} left behind")
    for view in ("32", "64"):
        check(not prefix.key_exists(UNINSTALL_KEY, view), f"uninstall entry left ({view}-bit)")


def set_saver_choice(prefix, path):
    result = prefix.run("wine", "reg", "add", DESKTOP_KEY, "/v", "SCRNSAVE.EXE", "/t", "REG_SZ",
                        "/d", path, "/f")
    check_equal(0, result.returncode, "reg add SCRNSAVE.EXE")


def saver_choice(prefix):
    return prefix.reg(DESKTOP_KEY, "SCRNSAVE.EXE", "32")


def run_chosen_saver(prefix, path, while_running=None):
    """Starts the chosen saver with /s as the system would: stars, and a key ends it. Calls
    while_running() before the key, while the stars are up."""
    saver = subprocess.Popen(["wine", path, "/s"], env=prefix.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        search = lambda: prefix.run("xdotool", "search", "--onlyvisible", "--name",
                                    "^Screen Saver$").stdout.split()
        poll(search, 30, "the saver window")
        capture = os.path.join(prefix.work, "screen.rgb")

        def lit():
            check_equal(0, prefix.run("import", "-window", "root", "-depth", "8",
                                      "RGB:" + capture).returncode, "screen capture")
            with open(capture, "rb") as f:
                blue, _ = glow_pixels(f.read())
            return blue > 200
        poll(lit, 30, "stars on the screen", interval=0.5)
        if while_running:
            while_running()
        check(saver.poll() is None, "the saver ended by itself")
        check_equal(0, prefix.run("xdotool", "key", "a").returncode, "xdotool key")
        check_equal(0, saver.wait(30), "saver exit code")
    finally:
        if saver.poll() is None:
            saver.kill()
            saver.wait()


@case
def install(args):
    check(os.environ.get("DISPLAY"), "needs an X display")
    layout = Layout(args.arch)
    os.makedirs(args.work_dir, exist_ok=True)
    prefix = Prefix(args.arch, args.work_dir)
    try:
        prefix.boot()
        scr_dir = os.path.dirname(prefix.unix(layout.scr))

        # Where the file cannot be written, the installer says so and fails, leaving nothing.
        blocker = os.path.join(scr_dir, "kova.scr")
        os.makedirs(blocker)
        check_equal(EXIT_NOT_INSTALLED, run_installer(prefix, args.setup), "refused: exit code")
        os.rmdir(blocker)
        check_nothing_left(prefix, layout)
        check_equal(None, saver_choice(prefix), "refused: saver choice")

        # A plain silent install makes KOVA the user's saver; uninstalling takes it all away.
        check_equal(0, run_installer(prefix, args.setup), "install: exit code")
        check_installed(prefix, layout, args)
        check_equal(layout.scr.lower(), (saver_choice(prefix) or "").lower(), "saver choice")
        check_equal("1", prefix.reg(DESKTOP_KEY, "ScreenSaveActive", "32"), "saver on")
        check_equal("1041", prefix.reg(UNINSTALL_KEY, "InstallerLanguage", layout.view),
                    "language on a Japanese system")
        # While KOVA runs its file cannot be written: a silent install answers the question
        # "close it and retry?" with Cancel, and fails; the installed file stays as it was.
        def install_while_running():
            code = prefix.run("wine", args.setup, "/S", env={"LC_ALL": "ja_JP.UTF-8"}).returncode
            check_equal(EXIT_NOT_INSTALLED, code, "install while KOVA runs: exit code")
        run_chosen_saver(prefix, saver_choice(prefix), install_while_running)
        prefix.settle()
        check_installed(prefix, layout, args)
        run_quiet_uninstall(prefix, layout)
        check_nothing_left(prefix, layout)
        check_equal(None, saver_choice(prefix), "saver choice after uninstalling")
        check_equal("0", prefix.reg(DESKTOP_KEY, "ScreenSaveActive", "32"), "saver off")

        # Another saver chosen: /NOSAVER leaves it, an install over that one does not, and the
        # uninstaller leaves a choice that no longer names KOVA.
        set_saver_choice(prefix, FOREIGN_SAVER)
        check_equal(0, run_installer(prefix, args.setup, "/NOSAVER", locale="C.UTF-8"),
                    "/NOSAVER: exit code")
        check_installed(prefix, layout, args)
        check_equal(FOREIGN_SAVER, saver_choice(prefix), "/NOSAVER: saver choice")
        check_equal("1033", prefix.reg(UNINSTALL_KEY, "InstallerLanguage", layout.view),
                    "language on an English system")
        check_equal(0, run_installer(prefix, args.setup), "install over: exit code")
        check_installed(prefix, layout, args)
        check_equal(layout.scr.lower(), (saver_choice(prefix) or "").lower(), "saver choice")
        set_saver_choice(prefix, FOREIGN_SAVER)
        run_quiet_uninstall(prefix, layout)
        check_nothing_left(prefix, layout)
        check_equal(FOREIGN_SAVER, saver_choice(prefix), "uninstall: another saver's choice")
    finally:
        prefix.remove()


# --- the pages, in each language ----------------------------------------------------------------

# What marks each page, in the order the setup and then the uninstaller show them.
IN_USE = {"en": ("KOVA is in use.", "Retry"), "ja": ("KOVA が使用中です。", "再試行")}
IDRETRY = 4
NEXT = "1"  # the id of the button that goes on: OK, Next, Install, Finish, Uninstall, Close
PAGES = {
    "en": ["Please select a language.", "Welcome to KOVA", "License Agreement",
           "Choose Components", "Completing KOVA", "Uninstall KOVA", "Uninstallation Complete"],
    "ja": ["Please select a language.", "セットアップへようこそ", "使用許諾契約", "構成要素の選択",
           "セットアップの完了", "のアンインストール", "アンインストールの完了"],
}
LOCALES = {"en": "C.UTF-8", "ja": "ja_JP.UTF-8"}


def probe_page(prefix, probe, marker, shot, *command):
    """Waits for the page that shows `marker`, keeps a screenshot of it and returns fit-probe's
    lines (its `command` run once the page is there); fails on any text its control cuts."""
    last = [""]

    def shown():
        result = prefix.run("wine", probe, *command)
        last[0] = result.stdout
        return marker in result.stdout and result.returncode in (0, 1)
    poll(lambda: marker in prefix.run("wine", probe).stdout, 60,
         f"the page with {marker!r} (last seen: {last[0]!r})", interval=0.5)
    check(shown(), f"the page with {marker!r} went: {last[0]!r}")
    check_equal(0, prefix.run("import", "-window", "root", shot).returncode, "screenshot")
    cut = [line for line in last[0].splitlines() if line.startswith("CUT")]
    check(not cut, f"cut on the page with {marker!r}: {cut}")
    return last[0]


@case
def pages(args):
    """The setup and the uninstaller clicked through, on a system of the language: every
    text of every page fits, and the finish page offers the screen saver settings, ticked. KOVA
    runs from its place as the setup starts: it says so, and Retry once KOVA is closed goes on."""
    check(os.environ.get("DISPLAY"), "needs an X display")
    layout = Layout(args.arch)
    os.makedirs(args.work_dir, exist_ok=True)
    prefix = Prefix(args.arch, args.work_dir)
    prefix.env["LC_ALL"] = LOCALES[args.language]
    markers = PAGES[args.language]
    try:
        prefix.boot()
        shutil.copy(args.saver, prefix.unix(layout.scr))
        running = subprocess.Popen(["wine", layout.scr, "/s"], env=prefix.env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        poll(lambda: prefix.run("xdotool", "search", "--onlyvisible", "--name",
                                "^Screen Saver$").stdout.split(), 30, "the running saver")
        setup = subprocess.Popen(["wine", args.setup], env=prefix.env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for number, marker in enumerate(markers[:5]):
                shot = os.path.join(args.work_dir, f"page-{args.language}-{number}.png")
                finish = number == 4
                if finish:
                    text, retry = IN_USE[args.language]
                    lines = probe_page(prefix, args.probe, text,
                                       os.path.join(args.work_dir, f"in-use-{args.language}.png"))
                    check(retry in lines and ("Cancel" in lines or "キャンセル" in lines),
                          f"KOVA in use: not Retry and Cancel: {lines}")
                    running.kill()
                    running.wait()
                    probe_page(prefix, args.probe, text, shot, "click", str(IDRETRY))
                lines = probe_page(prefix, args.probe, marker, shot,
                                   *(["uncheck"] if finish else []), "click", NEXT)
                if finish:
                    # Ticked for the user to untick; the test unticks it, as Wine has no settings.
                    check("Button [x]" in lines and ("screen saver settings" in lines or
                                                     "スクリーンセーバーの設定を開く" in lines),
                          f"the finish page offers no ticked settings box: {lines}")
            check_equal(0, setup.wait(Prefix.TIMEOUT), "setup exit code")
        finally:
            for process in (setup, running):
                if process.poll() is None:
                    process.kill()
                    process.wait()
        prefix.settle()
        check_installed(prefix, layout, args)
        # The uninstaller runs from a copy of itself and returns at once; its pages follow.
        prefix.run("wine", layout.folder + "\\uninstall.exe")
        for number, marker in enumerate(markers[5:], 5):
            shot = os.path.join(args.work_dir, f"page-{args.language}-{number}.png")
            probe_page(prefix, args.probe, marker, shot, "click", NEXT)
        prefix.settle()
        check_nothing_left(prefix, layout)
    finally:
        prefix.remove()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--case")
    parser.add_argument("--saver")
    parser.add_argument("--setup")
    parser.add_argument("--icon")
    parser.add_argument("--version")
    parser.add_argument("--arch", choices=["win32", "win64"])
    parser.add_argument("--work-dir")
    parser.add_argument("--probe")
    parser.add_argument("--language", choices=sorted(PAGES))
    args = parser.parse_args()
    status = listed_or_unknown(CASES, args)
    if status is not None:
        return status
    return outcome(args.case, lambda: CASES[args.case](args))


if __name__ == "__main__":
    sys.exit(main())
