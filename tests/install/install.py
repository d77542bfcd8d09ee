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
import re
import shutil
import struct
import subprocess
import sys

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path[:0] = [TESTS, os.path.join(TESTS, "host")]
from harness import Failure, check, check_equal, listed_or_unknown, outcome, poll  # noqa: E402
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
EXIT_NOT_REMOVED = 3
# What Wine writes anew as it starts, whatever runs: the devices it sets up, and the fonts it finds
# as the first program of a kind draws text (in both views of a 64-bit system).
WINE_OWN_KEYS = ("HKLM\\System\\CurrentControlSet\\Control\\Class\\",
                 "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards")
WINE_OWN_KEY_ENDS = "\\CurrentVersion\\Fonts"
SESSION_MANAGER = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager"
# The files that Windows is to delete at the next restart, as Wine's registry file writes them.
PENDING_DELETES = re.compile(r'"PendingFileRenameOperations"=str\(7\):"((?:\\\\\?\?\\\\.*?\\0\\0)+)"')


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


def uninstall_command(prefix, layout, value):
    """A batch file that runs the uninstall entry's command `value` as the system would, with its
    exit code; returns the command that runs the batch."""
    command = prefix.reg(UNINSTALL_KEY, value, layout.view)
    # _?= and the folder, last and unquoted: the uninstaller runs in place, to its end.
    quiet = " /S" if value == "QuietUninstallString" else ""
    check_equal(f'"{layout.folder}\\uninstall.exe"{quiet} _?={layout.folder}'.lower(),
                (command or "").lower(), value)
    with open(os.path.join(prefix.drive, "kova-uninstall.bat"), "w", newline="\r\n") as f:
        f.write(f"@echo off\n{command}\nexit /b %ERRORLEVEL%\n")
    return ["wine", "cmd", "/c", "C:\\kova-uninstall.bat"]


def run_quiet_uninstall(prefix, layout, expected=0):
    """Runs the registered quiet uninstall command and waits for all it started."""
    code = prefix.run(*uninstall_command(prefix, layout, "QuietUninstallString")).returncode
    check_equal(expected, code, "uninstaller exit code")
    prefix.settle()


def registry_changes(before, after):
    """The keys whose values differ between two of prefix.registry(), Wine's own aside: each with
    the value lines gone and those come. A pending deletion of files in the temporary folder (the
    uninstaller's copy that removed the uninstaller) is no change."""
    changes = {}
    for key in sorted(set(before) | set(after)):
        if key.startswith(WINE_OWN_KEYS) or key.endswith(WINE_OWN_KEY_ENDS):
            continue
        gone = before.get(key, set()) - after.get(key, set())
        come = after.get(key, set()) - before.get(key, set())
        if key == SESSION_MANAGER:
            for line in list(come):
                match = PENDING_DELETES.fullmatch(line)
                files = match and match.group(1).split("\\0\\0")[:-1]
                if files and all("\\\\Temp\\\\" in name for name in files):
                    come.discard(line)
        if gone or come or (key in before) != (key in after):
            changes[key] = {"gone": sorted(gone), "come": sorted(come)}
    return changes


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
        "UninstallString": f'"{layout.folder}\\uninstall.exe" _?={layout.folder}',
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


def set_desktop_value(prefix, name, data):
    result = prefix.run("wine", "reg", "add", DESKTOP_KEY, "/v", name, "/t", "REG_SZ", "/d", data,
                        "/f")
    check_equal(0, result.returncode, f"reg add {name}")


def saver_choice(prefix):
    return prefix.reg(DESKTOP_KEY, "SCRNSAVE.EXE", "32")


def check_unchanged(prefix, before, what):
    check_equal({}, registry_changes(before, prefix.registry()), f"registry changed by {what}")


def start(prefix, command):
    return subprocess.Popen(command, env=prefix.env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def end_all(*processes):
    for process in processes:
        if process.poll() is None:
            process.kill()
            process.wait()


def start_saver(prefix, path):
    """Starts the saver full screen from `path` and waits for its window."""
    saver = start(prefix, ["wine", path, "/s"])
    try:
        poll(lambda: prefix.run("xdotool", "search", "--onlyvisible", "--name",
                                "^Screen Saver$").stdout.split(), 30, "the running saver")
    except Failure:
        end_all(saver)
        raise
    return saver


def run_chosen_saver(prefix, path, while_running=None):
    """Starts the chosen saver with /s as the system would: stars, and a key ends it. Calls
    while_running() before the key, while the stars are up."""
    saver = start_saver(prefix, path)
    try:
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
        end_all(saver)


@case
def install(args):
    check(os.environ.get("DISPLAY"), "needs an X display")
    layout = Layout(args.arch)
    os.makedirs(args.work_dir, exist_ok=True)
    prefix = Prefix(args.arch, args.work_dir)
    try:
        prefix.boot()
        fresh = prefix.registry()
        scr_dir = os.path.dirname(prefix.unix(layout.scr))

        # Where the file cannot be written, the installer says so and fails, leaving nothing.
        blocker = os.path.join(scr_dir, "kova.scr")
        os.makedirs(blocker)
        check_equal(EXIT_NOT_INSTALLED, run_installer(prefix, args.setup), "refused: exit code")
        os.rmdir(blocker)
        check_nothing_left(prefix, layout)
        check_equal(None, saver_choice(prefix), "refused: saver choice")

        # A plain silent install makes KOVA the user's saver; uninstalling takes it all away and
        # leaves the registry as it was, with no screen saver setting it did not find.
        check_equal(0, run_installer(prefix, args.setup), "install: exit code")
        check_installed(prefix, layout, args)
        check_equal(layout.scr.lower(), (saver_choice(prefix) or "").lower(), "saver choice")
        check_equal("1", prefix.reg(DESKTOP_KEY, "ScreenSaveActive", "32"), "saver on")
        check_equal("1041", prefix.reg(UNINSTALL_KEY, "InstallerLanguage", layout.view),
                    "language on a Japanese system")
        # While KOVA runs its file can be neither written nor removed: a silent install or
        # uninstall answers the question "close it and retry?" with Cancel, and fails, changing
        # nothing.
        def while_running():
            code = prefix.run("wine", args.setup, "/S", env={"LC_ALL": "ja_JP.UTF-8"}).returncode
            check_equal(EXIT_NOT_INSTALLED, code, "install while KOVA runs: exit code")
            code = prefix.run(*uninstall_command(prefix, layout, "QuietUninstallString")).returncode
            check_equal(EXIT_NOT_REMOVED, code, "uninstall while KOVA runs: exit code")
        run_chosen_saver(prefix, saver_choice(prefix), while_running)
        prefix.settle()
        check_installed(prefix, layout, args)
        check_equal(layout.scr.lower(), (saver_choice(prefix) or "").lower(),
                    "saver choice after an uninstall while KOVA runs")
        run_quiet_uninstall(prefix, layout)
        check_nothing_left(prefix, layout)
        check_unchanged(prefix, fresh, "an install and its uninstall")

        # Another saver chosen, and the saver off: /NOSAVER leaves them, an install over that one
        # chooses KOVA, and so does a second one over that; the uninstaller puts back the saver and
        # the setting it found.
        set_desktop_value(prefix, "SCRNSAVE.EXE", FOREIGN_SAVER)
        set_desktop_value(prefix, "ScreenSaveActive", "0")
        chosen = prefix.registry()
        check_equal(0, run_installer(prefix, args.setup, "/NOSAVER", locale="C.UTF-8"),
                    "/NOSAVER: exit code")
        check_installed(prefix, layout, args)
        check_equal(FOREIGN_SAVER, saver_choice(prefix), "/NOSAVER: saver choice")
        check_equal("1033", prefix.reg(UNINSTALL_KEY, "InstallerLanguage", layout.view),
                    "language on an English system")
        for _ in range(2):
            check_equal(0, run_installer(prefix, args.setup), "install over: exit code")
            check_installed(prefix, layout, args)
            check_equal(layout.scr.lower(), (saver_choice(prefix) or "").lower(), "saver choice")
            check_equal("1", prefix.reg(DESKTOP_KEY, "ScreenSaveActive", "32"), "saver on")
        run_quiet_uninstall(prefix, layout)
        check_nothing_left(prefix, layout)
        check_unchanged(prefix, chosen, "installs over another saver and an uninstall")

        # Another saver chosen by the user since: the uninstaller leaves that choice alone. Run
        # without _?=, it hands its work to a copy of itself and returns at once.
        check_equal(0, run_installer(prefix, args.setup), "install: exit code")
        set_desktop_value(prefix, "SCRNSAVE.EXE", FOREIGN_SAVER)
        check_equal(0, prefix.run("wine", layout.folder + "\\uninstall.exe", "/S").returncode,
                    "uninstall.exe /S: exit code")
        prefix.settle()
        check_nothing_left(prefix, layout)
        check_equal(FOREIGN_SAVER, saver_choice(prefix), "uninstall: another saver's choice")
    finally:
        prefix.remove()


# --- the pages, in each language ----------------------------------------------------------------

# What marks each page, in the order the setup and then the uninstaller show them.
IN_USE = {"en": ("KOVA is in use.", "Retry"), "ja": ("KOVA が使用中です。", "再試行")}
IDRETRY = 4
IDCANCEL = "2"
EXIT_LANGUAGE_CANCELLED = 2
LANGUAGE_ENTRY = {"en": "English", "ja": "日本語"}
OTHER_LANGUAGE = {"en": "ja", "ja": "en"}
# How the first page says that the saver is chosen for the user running the setup only.
WHOSE_SAVER = {"en": "the user running this setup", "ja": "このセットアップを実行している"}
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


def close_kova_and_retry(prefix, args, running, shot):
    """On the question that KOVA is in use (Retry, Cancel), ends KOVA and retries."""
    text, retry = IN_USE[args.language]
    lines = probe_page(prefix, args.probe, text, shot)
    check(retry in lines and ("Cancel" in lines or "キャンセル" in lines),
          f"KOVA in use: not Retry and Cancel: {lines}")
    end_all(running)
    probe_page(prefix, args.probe, text, shot, "click", str(IDRETRY))


@case
def pages(args):
    """The setup and the uninstaller clicked through, on a system of the language: every
    text of every page fits, the language list offers the system's language, the first page says
    whose screen saver KOVA becomes, the finish page offers the screen saver settings, ticked, and
    the uninstaller's page names the files it removes. KOVA runs from its place as the setup starts
    and as the uninstaller starts: each says so, and Retry once KOVA is closed goes on. A later
    setup asks for the language again, the one chosen last offered first."""
    check(os.environ.get("DISPLAY"), "needs an X display")
    layout = Layout(args.arch)
    os.makedirs(args.work_dir, exist_ok=True)
    prefix = Prefix(args.arch, args.work_dir)
    prefix.env["LC_ALL"] = LOCALES[args.language]
    markers = PAGES[args.language]
    shot = lambda name: os.path.join(args.work_dir, f"{name}-{args.language}.png")
    try:
        prefix.boot()
        shutil.copy(args.saver, prefix.unix(layout.scr))
        running = start_saver(prefix, layout.scr)
        setup = start(prefix, ["wine", args.setup])
        try:
            for number, marker in enumerate(markers[:5]):
                finish = number == 4
                if finish:
                    close_kova_and_retry(prefix, args, running, shot("in-use"))
                lines = probe_page(prefix, args.probe, marker, shot(f"page-{number}"),
                                   *(["uncheck"] if finish else []), "click", NEXT)
                if number == 0:
                    entry = LANGUAGE_ENTRY[args.language]
                    check(f'shows ComboBox "{entry}"' in lines,
                          f"the language list does not offer {entry} first: {lines}")
                if number == 1:
                    check(WHOSE_SAVER[args.language] in lines,
                          f"the first page does not say whose saver KOVA becomes: {lines}")
                if finish:
                    # Ticked for the user to untick; the test unticks it, as Wine has no settings.
                    check("Button [x]" in lines and ("screen saver settings" in lines or
                                                     "スクリーンセーバーの設定を開く" in lines),
                          f"the finish page offers no ticked settings box: {lines}")
            check_equal(0, setup.wait(Prefix.TIMEOUT), "setup exit code")
        finally:
            end_all(setup, running)
        prefix.settle()
        check_installed(prefix, layout, args)

        # The uninstaller as the list of installed programs starts it, KOVA running.
        running = start_saver(prefix, layout.scr)
        uninstall = start(prefix, uninstall_command(prefix, layout, "UninstallString"))
        try:
            lines = probe_page(prefix, args.probe, markers[5], shot("page-5"), "click", NEXT)
            for path in (layout.scr, layout.folder):
                check(path.lower() in lines.lower(), f"the uninstaller's page does not name "
                      f"{path}: {lines}")
            close_kova_and_retry(prefix, args, running, shot("in-use-uninstall"))
            probe_page(prefix, args.probe, markers[6], shot("page-6"), "click", NEXT)
            check_equal(0, uninstall.wait(Prefix.TIMEOUT), "uninstaller exit code")
        finally:
            end_all(uninstall, running)
        prefix.settle()
        check_nothing_left(prefix, layout)

        other = OTHER_LANGUAGE[args.language]
        check_equal(0, run_installer(prefix, args.setup, locale=LOCALES[other]),
                    f"silent install on a system of {other}: exit code")
        setup = start(prefix, ["wine", args.setup])
        try:
            lines = probe_page(prefix, args.probe, markers[0], shot("language-again"), "click",
                               IDCANCEL)
            entry = LANGUAGE_ENTRY[other]
            check(f'shows ComboBox "{entry}"' in lines,
                  f"the language list does not offer the last choice, {entry}, first: {lines}")
            check_equal(EXIT_LANGUAGE_CANCELLED, setup.wait(Prefix.TIMEOUT),
                        "setup exit code after Cancel")
        finally:
            end_all(setup)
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
