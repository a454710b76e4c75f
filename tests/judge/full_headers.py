#!/usr/bin/env python3
"""Every file header of a volume of 1,044,480 blocks in use, judged by RSX.

Usage: full_headers.py --quillon BUILD/quillon [--keep]

A blank image of 1,044,480 blocks, initialised by I with its default 65280
headers: U makes eight directories and R restores empty host files into them
until the index file is full.  F must show no header free, and the index
file's map must run on past its first header.  D must list every file
restored.  RSX judges the volume on an MSCP unit that holds it (RSX takes the
size from the volume): the steps of `rsx-judge judge` (MOU, PIP /LI, /FU and
/FR, VFY, VFY /DV and /LO), typed through `rsx-judge cmds` and judged by
rsx-judge's own verdicts, must pass; PIP must list what D lists and count
what F counts; then RSX deletes a file, puts a file of its own in the header
it freed, and VFY must pass again.  (The judge's closing DMO is left out: the
dismount of this volume ends after the prompt, and rsx-judge would wait for a
prompt that does not come.)  Last, E of every file restored gives its header
back (F).

Exit status: 0 passed, 1 failed, 77 skipped (no simh, pexpect or system disk,
or a simulated unit smaller than the volume).
"""
import argparse
import importlib.machinery
import importlib.util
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
DEV = 'DU1:'
# The judge's steps, then RSX frees a header and takes it again with a file
# of its own.
STEPS = ['MOU %s/OVR' % DEV, 'PIP %s[*,*]/LI' % DEV, 'PIP %s[*,*]/FU' % DEV, 'PIP %s/FR' % DEV,
         'VFY %s' % DEV, 'VFY %s/DV' % DEV, 'VFY %s/LO' % DEV,
         'PIP %s[2,1]F1.DAT;1/DE' % DEV, 'PIP %s[2,1]NEW.CMD=LB:[1,2]STARTUP.CMD' % DEV,
         'VFY %s' % DEV]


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


def rsx_judge_verdicts():
    """rsx-judge itself, for its verdicts on a step's dialogue."""
    loader = importlib.machinery.SourceFileLoader('rsx_judge', judge.RSX_JUDGE)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader('rsx_judge', loader))
    loader.exec_module(module)
    return module


def dialogues(text):
    """[(step, the lines RSX printed for it)] of a cmds dialogue, in order."""
    out, lines = [], text.split('\n')
    at = 0
    for step in STEPS:
        while at < len(lines) and lines[at] != step:
            at += 1
        if at == len(lines):
            raise judge.Failed('RSX printed no dialogue for ' + step + ':\n' + text)
        out.append((step, []))
        at += 1
        while at < len(lines) and lines[at].strip() != '>':
            out[-1][1].append(lines[at])
            at += 1
    return out


def rsx_judges(case, listed):
    rc, text = judge.rsx(case.python, ['cmds', case.image, '--unit', 'rauser', '--copy',
                                       'INS $VFY'] + STEPS, case.log)
    if rc != 0:
        raise judge.Failed('rsx-judge cmds ended with status %d:\n%s' % (rc, text))
    verdicts, problems, said = rsx_judge_verdicts(), [], {}
    for step, lines in dialogues(text):
        said[step] = '\n'.join(lines)
        dialogue = '\n'.join([step] + lines)
        if step.startswith('MOU'):
            found = verdicts.mount_problems(dialogue)
        elif step.startswith('VFY'):
            found = verdicts.vfy_problems(dialogue)
            if not re.search(r'indicates \d+\. blocks free|\d+\. \w+ .* were found', dialogue):
                found.append('no verdict printed')
        else:
            found = verdicts.pip_problems(dialogue)
        problems += ['%s: %s' % (step, p) for p in found]
        case.log('%s %s' % ('FAIL' if found else 'PASS', step))
    fu = judge.pip_listing(said['PIP %s[*,*]/FU' % DEV])
    li = judge.pip_listing(said['PIP %s[*,*]/LI' % DEV])
    ours = {k: v for k, v in listed.items() if k[0] != '[0,0]'}   # [*,*] leaves out [0,0]
    if set(fu) != set(ours) or set(li) != set(ours):
        problems.append('PIP /FU lists %d files, /LI %d, D %d; they differ in %s' % (
            len(fu), len(li), len(ours), sorted(set(fu) ^ set(ours) | set(li) ^ set(ours))[:10]))
    problems += ['%s%s: D %s, PIP /FU %s' % (k + (v, fu[k])) for k, v in ours.items()
                 if k in fu and fu[k][:3] != v]
    theirs = judge.free_counts(said['PIP %s/FR' % DEV], True)
    counts = judge.free_counts(case.program.must('F'), False)
    if theirs != counts:
        problems.append('PIP /FR counts %s, F counts %s' % (theirs, counts))
    if problems:
        raise judge.Failed('RSX disagrees:\n  ' + '\n  '.join(problems[:40]) + '\n' + text[-3000:])
    case.log('RSX passed the volume')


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
    rsx_judges(case, case.read_back())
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
