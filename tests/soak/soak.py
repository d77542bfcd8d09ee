#!/usr/bin/env python3
"""Soak test of kova.scr under Wine: the full-screen saver runs for a long time while its memory and
its object counts are sampled, the preview is opened and closed many times, and a burst of close
requests arrives while the password dialog is open.

Needs the prefix, display and wineserver of script/with-wine. Prints the figures as it goes and a
summary at the end; exits 1 when a bound is broken. A last phase, on a screen of its own, starts the
saver where its frame cannot be had at all.

What is measured, and why so: Wine's GetGuiResources is a stub (it returns 0 and sets
ERROR_CALL_NOT_IMPLEMENTED), and its GetProcessHandleCount answers 0 for another process. So
kova-soak-probe counts the saver's GDI objects in the process's own GDI handle table, its handles
in the system's handle list and its windows by enumeration; memory is the resident set of the Wine
process (VmRSS) as Linux reports it.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import Failure, check, poll  # noqa: E402
from drivers.proc import cpu_seconds  # noqa: E402
from drivers.wine import (END_TIMEOUT, WineSession, names, processes_named,  # noqa: E402
                         programs_under_prefix)

SAVER_CLASS = "KOVA.vnt"
START_TIMEOUT = 30
OUR_PROGRAMS = {"kova.scr", "preview-host.exe"}


def log(text):
    print(text, flush=True)


class Soak:
    def __init__(self, args):
        self.args = args
        self.prefix = os.environ["WINEPREFIX"]
        self.work = tempfile.mkdtemp(prefix="kova-soak-")
        self.wine = WineSession(self.work)
        self.failures = []
        self.cleanups = []
        self.summary = []

    # --- running Windows programs -------------------------------------------------------------
    def run(self, command, env=None, timeout=60):
        """What the command printed, on either stream, as text."""
        completed = self.wine.run(command, env=env, timeout=timeout)
        completed.stdout = (completed.stdout + completed.stderr).decode("utf-8", errors="replace")
        return completed

    def probe(self, *args):
        # kova-soak-probe answers with an exit code of its own, and Wine may print before it.
        result = self.run(["wine", self.args.probe] + [str(a) for a in args])
        lines = [l for l in result.stdout.splitlines() if l.startswith("{")]
        check(lines, f"kova-soak-probe {' '.join(map(str, args))}: {result.stdout!r}")
        return json.loads(lines[-1])

    def start(self, exe, args, env=None, name="program", trace=False):
        """The process of a program started in the background, and its message trace's path."""
        program = self.wine.start(exe, args, env=env, name=name, trace=trace)
        return program.popen if not trace else program

    def xdotool(self, *args):
        self.wine.xdotool(*args)

    def home_pointer(self):
        """Puts the X pointer and Windows' cursor on the same point, the screen's centre: Wine
        keeps its own cursor position until it sees X motion over one of its windows, and a saver
        that took its reference point from one and then hears of the other would close."""
        width, height = (int(v) for v in self.args.screen.split("x")[:2])
        self.xdotool("mousemove", 0, 0)
        self.xdotool("mousemove", width // 2, height // 2)
        self.probe("set-cursor", width // 2, height // 2)

    def our_processes(self):
        """Linux pids of our programs under this prefix, with their names."""
        return programs_under_prefix(self.prefix, OUR_PROGRAMS)

    def saver_window(self):
        counts = self.probe("counts")
        return counts if counts.get("found") else None

    def saver_pid(self):
        pids = [pid for pid, name in self.our_processes() if name == "kova.scr"]
        return pids[0] if len(pids) == 1 else None

    def wineserver_rss(self):
        for pid, _ in processes_named(self.prefix, "wineserver"):
            return rss_kib(pid)
        return None

    def census(self):
        c = self.probe("census")
        names = sorted(n.lower() for n in c["processes"] if n.lower() != "kova-soak-probe.exe")
        return names, c["saver_windows"], c.get("handles_total")

    def check_nothing_left(self, what, before):
        poll(lambda: not self.our_processes(), 15, f"{what}: our processes to end")
        names, windows, handles = self.census()
        check(windows == 0, f"{what}: {windows} windows of class {SAVER_CLASS} left")
        left = [n for n in names if n in OUR_PROGRAMS]
        check(not left, f"{what}: Windows still lists {left}")
        return handles

    def finish(self):
        self.wine.finish()
        for cleanup in reversed(self.cleanups):
            try:
                cleanup()
            except Exception as error:  # cleanup must not hide the result
                log(f"cleanup: {error}")
        if os.environ.get("KOVA_SOAK_KEEP") == "1":
            log(f"files kept in {self.work}")
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    # --- the saver over time ------------------------------------------------------------------
    def soak_saver(self):
        seconds = self.args.seconds
        before = self.census()
        self.home_pointer()
        saver = self.start(self.args.saver, ["/s"], name="saver")
        window = poll(self.saver_window, START_TIMEOUT, "the saver window")
        pid = poll(self.saver_pid, START_TIMEOUT, "the saver's process")
        log(f"saver: window {window['hwnd']}, Windows pid {window['pid']}, Linux pid {pid}, "
            f"{seconds} s")
        started = time.monotonic()
        samples = []
        while True:
            # The resident set breathes by about one 32-bit copy of the screen (8 MiB at
            # 1920 x 1080) as Wine takes and gives back the memory of each transfer to the
            # display, so it is read many times per sample, for its floor and its peak.
            low = high = rss_kib(pid)
            next_sample = started + len(samples) * self.args.interval
            while time.monotonic() < next_sample:
                rss = rss_kib(pid)
                low, high = min(low, rss), max(high, rss)
                time.sleep(0.1)
            elapsed = time.monotonic() - started
            counts = self.probe("counts")
            check(counts.get("found"), f"the saver window went after {elapsed:.0f} s")
            sample = {"t": round(elapsed, 1), "rss_low_kib": low, "rss_high_kib": high,
                      "cpu_s": cpu_seconds(pid), "gdi": counts["gdi_table"],
                      "windows": counts["windows"], "handles": counts["handles"],
                      "private_kib": counts["private"] // 1024, "gdi_api": counts["gdi_api"],
                      "user_api": counts["user_api"]}
            samples.append(sample)
            log("saver: " + " ".join(f"{k}={v}" for k, v in sample.items()))
            if elapsed >= seconds:
                break
        check(saver.poll() is None, "the saver ended by itself")
        self.xdotool("key", "a")
        try:
            code = saver.wait(END_TIMEOUT)
        except subprocess.TimeoutExpired:
            saver.kill()
            raise Failure("the saver did not end on a key press")
        check(code == 0, f"the saver's exit code is {code}")
        self.check_nothing_left("saver", before)

        # Flat after the first seconds: the baseline is the first sample after the warm-up, and
        # the resident set's growth is that of its floor, the later half's against the earlier's.
        warm = [s for s in samples if s["t"] >= self.args.warm_up] or samples[-1:]
        base, last = warm[0], samples[-1]
        half = (len(warm) + 1) // 2
        early_floor = min(s["rss_low_kib"] for s in warm[:half])
        late_floor = min(s["rss_low_kib"] for s in warm[half:] or warm)
        early_peak = max(s["rss_high_kib"] for s in warm[:half])
        late_peak = max(s["rss_high_kib"] for s in warm[half:] or warm)
        lines = [
            f"saver at {self.args.screen}, {last['t']:.0f} s, {last['cpu_s']:.0f} s of CPU",
            f"  resident memory (floor to peak): {samples[0]['rss_low_kib']} to "
            f"{samples[0]['rss_high_kib']} KiB in the first {samples[0]['t']:.0f} s; "
            f"{early_floor} to {early_peak} KiB in the earlier half after {base['t']:.0f} s, "
            f"{late_floor} to {late_peak} KiB in the later half",
            f"  GDI objects {base['gdi']} -> {last['gdi']}, windows {base['windows']} -> "
            f"{last['windows']}, handles {base['handles']} -> {last['handles']}",
            f"  GetGuiResources: GDI {last['gdi_api']}, USER {last['user_api']} (Wine's stub)",
        ]
        self.summary += lines
        growth = late_floor - early_floor
        check(growth <= self.args.rss_growth_kib,
              f"resident memory's floor grew by {growth} KiB from the earlier to the later half")
        for key in ("gdi", "windows", "handles"):
            worst = max(s[key] for s in warm)
            check(worst <= base[key], f"{key} grew from {base[key]} to {worst} after the warm-up")

    # --- a screen too large for the frame ----------------------------------------------------
    def huge_screen(self):
        """On a screen whose frame a 32-bit process cannot hold, the saver shows black (no frame
        is made, so nothing is drawn over the window's black background) and still closes."""
        width, height = (int(v) for v in self.args.screen.split("x")[:2])
        frame_kib = ((3 * width + 3) // 4 * 4) * height // 1024
        before = self.census()
        self.home_pointer()
        saver = self.start(self.args.saver, ["/s"], name="huge")
        window = poll(self.saver_window, START_TIMEOUT, "the saver window")
        pid = poll(self.saver_pid, START_TIMEOUT, "the saver's process")
        cpu = cpu_seconds(pid)
        time.sleep(self.args.seconds)
        counts = self.probe("counts")
        check(counts.get("found") and saver.poll() is None, "the saver ended by itself")
        rss = rss_kib(pid)
        busy = cpu_seconds(pid) - cpu
        check(rss < frame_kib // 2, f"{rss} KiB resident: the {frame_kib} KiB frame was made")
        self.xdotool("key", "a")
        try:
            code = saver.wait(END_TIMEOUT)
        except subprocess.TimeoutExpired:
            saver.kill()
            raise Failure("the saver did not end on a key press")
        check(code == 0, f"the saver's exit code is {code}")
        self.check_nothing_left("huge screen", before)
        self.summary.append(
            f"screen {width} x {height}: no {frame_kib // 1024} MiB frame ({rss} KiB resident, "
            f"{counts['gdi_table']} GDI objects, {busy:.1f} s of CPU in "
            f"{self.args.seconds:.0f} s): only the black background, and a key press ended the "
            f"saver with 0")

    # --- the preview, opened and closed many times --------------------------------------------
    def soak_preview(self):
        times = self.args.previews
        before = self.census()
        server_before = self.wineserver_rss()
        started = time.monotonic()
        for i in range(1, times + 1):
            result = self.run(["wine", self.args.preview_host, "--seconds", "1"], timeout=60)
            check(result.returncode == 0 and "saver exit code 0" in result.stdout,
                  f"preview {i}: {result.returncode}, {result.stdout!r}")
            if i % 10 == 0 or i == times:
                log(f"preview: {i} of {times} opened and closed")
            check(not self.our_processes(), f"preview {i}: left {self.our_processes()}")
        handles = self.check_nothing_left("preview", before)
        server_after = self.wineserver_rss()
        self.summary.append(
            f"preview opened and closed {times} times in {time.monotonic() - started:.0f} s: "
            f"no process or window left; "
            f"system handles {before[2]} -> {handles}; wineserver {server_before} -> "
            f"{server_after} KiB")
        check(handles is None or before[2] is None or handles <= before[2],
              f"system handles grew from {before[2]} to {handles}")

    # --- close requests while the password dialog is open -------------------------------------
    def soak_close_queue(self):
        requests = self.args.close_requests
        target = os.path.join(self.wine.system_directory(), "PASSWORD.CPL")
        check(not os.path.exists(target), "the prefix already has a PASSWORD.CPL")
        shutil.copy2(self.args.password_cpl, target)
        self.cleanups.append(lambda: os.remove(target))
        key = "HKCU\\Control Panel\\desktop"
        status = self.run(["wine", "reg", "add", key, "/v", "ScreenSaveUsePassword", "/t",
                           "REG_DWORD", "/d", "1", "/f"]).returncode
        check(status == 0, "could not set ScreenSaveUsePassword")
        self.cleanups.append(lambda: self.run(["wine", "reg", "delete", key, "/v",
                                               "ScreenSaveUsePassword", "/f"]))
        stand_in_log = os.path.join(self.work, "stand-in.log")
        answer = os.path.join(self.work, "answer.txt")
        env = {"KOVA_STAND_IN_LOG": self.wine.windows_path(stand_in_log),
               "KOVA_STAND_IN_ANSWER": self.wine.windows_path(answer)}

        def dialogs():
            if not os.path.exists(stand_in_log):
                return 0
            with open(stand_in_log, errors="replace") as f:
                return sum(1 for line in f if line.startswith("VerifyScreenSavePwd call="))

        def set_answer(text):
            with open(answer, "w") as f:
                f.write(text + "\n")

        before = self.census()
        set_answer(f"no {self.args.dialog_ms}")
        self.home_pointer()
        traced = self.start(self.args.saver, ["/s"], env=env, name="close-queue", trace=True)
        saver = traced.popen
        window = poll(self.saver_window, START_TIMEOUT, "the saver window")

        def dispatched(message):
            return len(names(traced.messages(window["hwnd"]), message))

        def closes():
            return dispatched("WM_CLOSE")

        time.sleep(1)
        self.xdotool("key", "a")
        poll(lambda: dialogs() == 1, END_TIMEOUT, "the password dialog")
        posted = self.probe("post-close", requests)["posted"]
        check(posted == requests, f"posted {posted} of {requests} close requests")
        poll(lambda: closes() >= requests + 1, self.args.dialog_ms / 1000, "the queued requests")
        # The dialog answers no after its time; the saver must still be there, with one dialog.
        time.sleep(self.args.dialog_ms / 1000 + 2)
        check(saver.poll() is None and self.probe("counts").get("found"),
              "the saver ended after a refused password")
        one_dialog = dialogs()
        check(one_dialog == 1,
              f"{one_dialog} password dialogs for {requests + 1} close requests "
              f"({closes()} dispatched, {dispatched('WM_MOUSEMOVE')} mouse moves, "
              f"{dispatched('WM_KEYDOWN')} key presses)")
        handled = closes()
        # The next request is handled as usual: a dialog of its own, and a grant ends the saver.
        set_answer("yes 0")
        self.xdotool("key", "a")
        try:
            code = saver.wait(END_TIMEOUT)
        except subprocess.TimeoutExpired:
            saver.kill()
            raise Failure("the saver did not end after a granted password")
        check(code == 0, f"exit code {code} after a granted password")
        check(dialogs() == 2, f"{dialogs()} dialogs in all, expected 2")
        self.check_nothing_left("close requests", before)
        self.summary.append(
            f"{requests} close requests posted while the password dialog was open: "
            f"{handled} close requests dispatched, one dialog, the saver stayed; the next request "
            f"opened a second dialog, whose grant ended the saver with 0")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--saver", required=True)
    parser.add_argument("--preview-host", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--password-cpl", required=True)
    parser.add_argument("--seconds", type=float, default=600)
    parser.add_argument("--interval", type=float, default=10)
    parser.add_argument("--warm-up", type=float, default=10)
    parser.add_argument("--rss-growth-kib", type=int, default=2048)
    parser.add_argument("--previews", type=int, default=200)
    parser.add_argument("--close-requests", type=int, default=50)
    parser.add_argument("--dialog-ms", type=int, default=6000)
    parser.add_argument("--phases", default="saver,preview,close-queue",
                        help="any of saver, preview, close-queue, huge-screen (this one on a "
                        "screen of its own, e.g. KOVA_SCREEN=20000x16000x24)")
    args = parser.parse_args()
    if not os.environ.get("WINEPREFIX") or not os.environ.get("DISPLAY"):
        print("needs WINEPREFIX and DISPLAY: run through script/with-wine", file=sys.stderr)
        return 2
    args.screen = os.environ.get("KOVA_SCREEN", "1024x768x24")
    for name in ("saver", "preview_host", "probe", "password_cpl"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    soak = Soak(args)
    phases = {"saver": soak.soak_saver, "preview": soak.soak_preview,
              "close-queue": soak.soak_close_queue, "huge-screen": soak.huge_screen}
    status = 0
    try:
        for name in args.phases.split(","):
            try:
                phases[name]()
            except Failure as failure:
                log(f"FAIL {name}: {failure}")
                status = 1
    finally:
        soak.finish()
    log("== soak summary")
    for line in soak.summary:
        log(line)
    log("PASS" if status == 0 else "FAIL")
    return status


if __name__ == "__main__":
    sys.exit(main())
