"""What Linux's /proc tells of a running process."""
import os


def cpu_seconds(pid):
    """The CPU time process `pid` has used so far, in user and kernel mode together."""
    with open(f"/proc/{pid}/stat") as f:
        # The name, in parentheses, may hold blanks and parentheses of its own.
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime, stime
