"""What Linux's /proc tells of a running process."""
import os
import signal
import subprocess


def _stat_fields(path):
    with open(path) as f:
        # The name, in parentheses, may hold blanks and parentheses of its own.
        return f.read().rsplit(")", 1)[1].split()


def _seconds(fields):
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime, stime


def cpu_seconds(pid):
    """The CPU time process `pid` has used so far, in user and kernel mode together."""
    return _seconds(_stat_fields(f"/proc/{pid}/stat"))


def thread_cpu_seconds(pid):
    """{thread name: CPU seconds} of process `pid`'s threads, those of one name added up; its
    main thread is "main"."""
    threads = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = "main" if tid == str(pid) else f.read().strip()
            seconds = _seconds(_stat_fields(f"/proc/{pid}/task/{tid}/stat"))
        except OSError:  # gone meanwhile
            continue
        threads[name] = threads.get(name, 0) + seconds
    return threads


def descendants(pid):
    """The pids of every living process below `pid`, children first."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                parent = int(_stat_fields(f"/proc/{entry}/stat")[1])
            except OSError:
                continue
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        below = children.get(todo.pop(0), [])
        found += below
        todo += below
    return found


def end_process(process, seconds=10):
    """Ends a child process, a stopped one too (it would not take SIGTERM until it went on):
    SIGCONT and SIGTERM, then SIGKILL after `seconds`."""
    if process.poll() is None:
        process.send_signal(signal.SIGCONT)
        process.terminate()
    try:
        process.wait(seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
