#!/usr/bin/env python3
"""What script/package makes, made twice: every file of dist/ the same bytes both times, and
SHA256SUMS naming every file of its folder with its right sum, and kova.scr without its debug
sections.

    reproducible.py --source DIR --work-dir DIR

Between the two runs the linked programs are removed, so that the second run links them, strips
them, packs and zips them again at other times of day.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from harness import Failure, check  # noqa: E402

# Removed before the second run: each is made again from the objects, as a fresh build makes it.
REBUILT = ['build/deb/bin/kova', 'build/win32/bin/kova.scr', 'build/web/site/kova-web.mjs']


def package(source, dist):
    env = dict(os.environ, KOVA_DIST=dist)
    env.pop('SOURCE_DATE_EPOCH', None)
    r = subprocess.run(['script/package'], cwd=source, env=env, capture_output=True, text=True)
    check(r.returncode == 0, f'script/package: {r.returncode}\n{r.stdout[-3000:]}{r.stderr[-3000:]}')


def files(dist):
    found = {}
    for folder, _, names in os.walk(dist):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, 'rb') as f:
                found[os.path.relpath(path, dist)] = f.read()
    return found


def check_sums(dist, made):
    top = sorted(name for name in made if os.sep not in name and name != 'SHA256SUMS')
    lines = made['SHA256SUMS'].decode().splitlines()
    listed = {line.split('  ', 1)[1]: line.split('  ', 1)[0] for line in lines}
    check(sorted(listed) == top, f'SHA256SUMS lists {sorted(listed)}, dist has {top}')
    for name, digest in listed.items():
        check(hashlib.sha256(made[name]).hexdigest() == digest, f'SHA256SUMS: {name} differs')
    kinds = [name for name in top if name.endswith(('.deb', 'setup.exe', 'win32.zip', 'web.zip'))]
    check(len(kinds) == 4, f'not the four packages: {top}')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--source', required=True)
    parser.add_argument('--work-dir', required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work_dir, ignore_errors=True)
    first, second = (os.path.join(args.work_dir, name) for name in ('first', 'second'))
    try:
        package(args.source, first)
        for path in REBUILT:
            full = os.path.join(args.source, path)
            check(os.path.exists(full), f'{path} was not built')
            os.remove(full)
        package(args.source, second)
        a, b = files(first), files(second)
        check(sorted(a) == sorted(b), f'other files: {sorted(a)} and {sorted(b)}')
        differ = [name for name in a if a[name] != b[name]]
        check(not differ, f'not the same bytes: {differ}')
        check_sums(first, a)
        # Shipped stripped: no debug sections in the zip's kova.scr (the .deb has lintian's word).
        with zipfile.ZipFile(os.path.join(first, next(n for n in a if n.endswith('win32.zip')))) as z:
            check(b'.debug_' not in z.read('kova.scr'), 'the zip\'s kova.scr has debug sections')
    except Failure as e:
        print(f'FAIL reproducible: {e}')
        return 1
    print('ok reproducible')
    return 0


if __name__ == '__main__':
    sys.exit(main())
