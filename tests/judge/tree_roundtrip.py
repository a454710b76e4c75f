#!/usr/bin/env python3
"""The RSX-11M-PLUS system disk through a host tree and back, judged by RSX.

Usage: tree_roundtrip.py --quillon BUILD/quillon [--keep]

C/B/S '[*]*.*;*' copies every file version of the system disk into a tree;
R/B/S puts the tree onto a blank RL02 initialised by I with 700 headers.
rsx-judge judges both volumes: every step must come to the same verdict on the copy as on the
original (the original's PIP listings trip the judge over files named ERROR),
VFY must pass, and PIP /FU must list the same files in the same directories
with the same sizes and dates (file numbers apart).

Exit status: 0 passed, 1 failed, 77 skipped (no simh, pexpect or system disk).
"""
import argparse
import concurrent.futures
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import judge  # noqa: E402  (the rsx-judge runner and its prerequisites)

SYSTEM_DISK = os.path.normpath(os.path.join(os.path.dirname(judge.RSX_JUDGE), '..', 'fixtures',
                                            'rsx', 'rsx11mp46-rl02pg.rl02.gz'))


def verdicts(text):
    return re.findall(r'^(PASS|FAIL) (.*)$', text, re.M)


def full_listing(text):
    """The lines of PIP /FU, file numbers taken out, sorted: a directory
    restored lists its files in the order of the tree."""
    lines = text.split('\n')
    if 'PIP DL1:[*,*]/FU' not in lines:
        raise judge.Failed('the judge printed no PIP /FU')
    start = lines.index('PIP DL1:[*,*]/FU') + 1
    end = start
    while end < len(lines) and lines[end].strip() != '>':
        end += 1
    part = (' '.join(re.sub(r'\(\d+,\d+\)', '', line).split()) for line in lines[start:end])
    return sorted(line for line in part if line)


def run(quillon, *args):
    r = subprocess.run([quillon] + list(args), capture_output=True, text=True)
    if r.returncode != 0:
        raise judge.Failed('quillon %s -> %d\n%s' % (' '.join(args), r.returncode, r.stderr))


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--quillon', required=True)
    ap.add_argument('--keep', action='store_true')
    a = ap.parse_args()
    quillon = os.path.abspath(a.quillon)
    work = tempfile.mkdtemp(prefix='quillon-tree-')
    try:
        if not os.path.isfile(SYSTEM_DISK):
            raise judge.Skipped('RSX system disk not present')
        python = judge.prerequisites()
        orig, copy = os.path.join(work, 'orig.rl02'), os.path.join(work, 'copy.rl02')
        with gzip.open(SYSTEM_DISK) as src, open(orig, 'wb') as dst:
            shutil.copyfileobj(src, dst)
        os.chdir(work)
        run(quillon, '-y', '-i', orig, 'C/B/S', '[*]*.*;*', 'T/')
        with open(copy, 'wb') as f:
            f.truncate(os.path.getsize(orig))
        # Room for the disk's files: the default header count stands in the
        # index file whole and leaves too few blocks.
        run(quillon, '-y', '-i', copy, 'I', '700')
        run(quillon, '-y', '-i', copy, 'R/B/S', 'T/')
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            texts = list(pool.map(lambda image: judge.rsx(python, ['judge', image, '--unit', 'rl02'],
                                                        print)[1], (orig, copy)))
        problems = []
        if verdicts(texts[0]) != verdicts(texts[1]):
            problems.append('verdicts differ: %s / %s' % (verdicts(texts[0]), verdicts(texts[1])))
        if not any(v == ('PASS', 'VFY DL1:') for v in verdicts(texts[1])):
            problems.append('VFY did not pass on the copy')
        was, now = full_listing(texts[0]), full_listing(texts[1])
        if was != now:
            problems.append('PIP /FU differs:\n' + '\n'.join(
                ['- ' + l for l in was if l not in now] + ['+ ' + l for l in now if l not in was]))
        print('PIP /FU: %d lines on the original, %d on the copy' % (len(was), len(now)))
        print('verdicts:', verdicts(texts[1]))
        for p in problems:
            print('FAIL', p)
        print('PASS' if not problems else 'FAIL', 'tree round trip of the system disk')
        return 1 if problems else 0
    except judge.Skipped as e:
        print('SKIPPED:', e)
        return judge.SKIP
    except judge.Failed as e:
        print('FAIL', e)
        return 1
    finally:
        if a.keep:
            print('kept', work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
