"""What the end-to-end scripts share: a failed check, the checks, waiting for a condition, and
the --list / --case command line that runs one case of a script."""
import sys
import time


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_equal(expected, actual, what):
    if expected != actual:
        raise Failure(f"{what}: expected {expected!r}, got {actual!r}")


def poll(condition, timeout, what, interval=0.1):
    """Waits until condition() returns something true and returns it; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def listed_or_unknown(cases, args):
    """0 once the cases are printed for --list, 2 for a --case that is none of them, else None."""
    if args.list:
        print("\n".join(cases))
        return 0
    if args.case not in cases:
        print(f"unknown case {args.case!r}", file=sys.stderr)
        return 2
    return None


def outcome(name, run, hint=None):
    """Runs one case: 0 and a PASS line, or 1 and a FAIL line (and the hint) for a Failure."""
    try:
        run()
    except Failure as failure:
        print(f"FAIL {name}: {failure}", file=sys.stderr)
        if hint:
            print(hint, file=sys.stderr)
        return 1
    print(f"PASS {name}")
    return 0
