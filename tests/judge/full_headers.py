#!/usr/bin/env python3
"""Every file header of a volume of 1,044,480 blocks in use, judged by RSX.

Usage: full_headers.py --quillon BUILD/quillon [--keep]

A blank image of 1,044,480 blocks, initialised by I with its default 65280
headers: U makes eight directories and R restores empty host files into them
until the index file is full.  F must show no header free, and the index
file's map must run on past its first header.  D must list every file
restored; rsx-judge judges the volume on an MSCP unit that holds it (RSX takes
the size from the volume): VFY must find it clean, PIP must list what D lists
and count what F counts; then RSX deletes a file, puts a file of its own in
the header it freed, and VFY must pass again.  Last, E of every file restored
gives its header back (F).

Exit status: 0 passed, 1 failed, 77 skipped (no simh, pexpect or system disk,
or a simulated unit smaller than the volume).
"""
import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import judge  # noqa: E402  (the rsx-judge runner, its prerequisites and its checks)

BLOCKS = 1044480
HEADERS = 65280
DIRECTORIES = 8
PER_DIRECTORY = 8200        # host files for each directory: more than fit in all
MAPPED_BY_ONE_HEADER = 102  # retrieval pointers in one header
# RSX frees a header and takes it again with a file of its own.
THEN = ['PIP {dev}[2,1]F1.DAT;1/DE', 'PIP {dev}[2,1]NEW.CMD=LB:[1,2]STARTUP.CMD', 'VFY {dev}']


def fill(case):
    """Empty files restored into [2,1] to [2,10] (octal) until the index file is
    full; returns how many."""
    restored = 0
    for d in range(1, DIRECTORIES + 1):
        uic = '[2,%o]' % d
        folder = os.path.join(case.work, 'HOST', 'D%d' % d)
        os.makedirs(folder)
        for i in range(1, PER_DIRECTORY + 1):
            open(os.path.join(folder, 'F%d.DAT' % i), 'wb').close()
        case.program.must('U', uic)
        rc, out, err = case.program.run('R', 'HOST/D%d/*.*' % d, uic)
        names = re.findall(r'to  \[2,\d+\] (\S+)\s*;1$', out, re.M)
        for name in names:
            case.volume.add(uic, name + ';1')
        restored += len(names)
        if rc != 0:
            if 'Index file full' not in out + err:
                raise judge.Failed('R into %s ended with status %d:\n%s%s' % (uic, rc, out, err))
            return restored
        if len(names) != PER_DIRECTORY:
            raise judge.Failed('R into %s restored %d files of %d' % (uic, len(names),
                                                                      PER_DIRECTORY))
    raise judge.Failed('%d files restored and the index file is not full' % restored)


def full_headers(case):
    judge.make_blank(case.image, BLOCKS)
    judge.require_writes(case.program, BLOCKS)
    restored = fill(case)
    counts = judge.free_counts(case.program.must('F'), False)
    if counts[2:] != (0, HEADERS):
        raise judge.Failed('F counts %s after %d files (blocks free, used; headers free, used)'
                           % (counts, restored))
    index_map = judge.extents(case.image, 1)
    if len(index_map) <= MAPPED_BY_ONE_HEADER:
        raise judge.Failed('the index file lies in %d runs: its first header maps them all'
                           % len(index_map))
    case.log('%d files restored; the index file lies in %d runs' % (restored, len(index_map)))
    # empty files: none lies above block 65535
    case.judge(case.read_back(), then=THEN, high=False)
    case.program.must('E', '[2,*]*.*;*')
    counts = judge.free_counts(case.program.must('F'), False)
    if counts[2] != restored:
        raise judge.Failed('F counts %d free headers after E of %d files' % (counts[2], restored))


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--quillon', required=True)
    ap.add_argument('--keep', action='store_true')
    a = ap.parse_args()

    def log(line):
        print(line, flush=True)

    t0 = time.time()
    try:
        python = judge.prerequisites()
        if judge.UNITS['rauser'] < BLOCKS:
            raise judge.Skipped('the rauser unit of %d blocks cannot hold %d' % (
                judge.UNITS['rauser'], BLOCKS))
        case = judge.Case('fullhdr-rauser', os.path.abspath(a.quillon), python, a.keep, log)
        case.blocks = BLOCKS
    except judge.Skipped as e:
        log('fullhdr-rauser: SKIPPED: %s' % e)
        return judge.SKIP
    try:
        full_headers(case)
        case.log('PASS in %.0f s' % (time.time() - t0))
        return 0
    except judge.Skipped as e:
        case.log('SKIPPED: %s' % e)
        return judge.SKIP
    except judge.Failed as e:
        case.log('FAIL after %.0f s: %s' % (time.time() - t0, e))
        return 1
    finally:
        case.cleanup()


if __name__ == '__main__':
    sys.exit(main())
