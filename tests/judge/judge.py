#!/usr/bin/env python3
"""Lets a real RSX-11M-PLUS system judge the volumes this program writes.

Usage: judge.py --quillon BUILD/quillon [--case NAME]... [--jobs N] [--keep]
       judge.py --list

Each case runs on one unit size (rx50 800 blocks, rl02 20480, rd54 311200,
rauser 1045390, or 1954 blocks for each of the RSX_JUDGE_MB megabytes of
rsx-judge's setting):

  write-UNIT    A blank image of the unit's size, initialised by I; U makes
                directories (one stays empty, one is named, one grows past its
                first block), R restores text files (an empty line, tabs, lines
                about the terminal's width, a 510-character line, an empty
                file, records across blocks), R/B binary files of several sizes
                and task images; E deletes some, and the next files fill the
                holes, a large one in many extents.
  rsxmade-UNIT  A volume RSX itself initialised and filled (rsx-judge make).
                The program reads every file of it, then restores, deletes (an
                RSX file among them) and makes a directory.
  lines-rx50    R of lines of 511, 4096 and 32767 characters and of a last
                line without its line end; RSX types all but the longest.
  pip-rl02      The RSX-11M-PLUS system disk: T of a handful of its text
                files shows what RSX's PIP types of them.

Then the program reads every file back (C/B, and C of the text files) and its
D and F must agree with what was written; the image goes to rsx-judge judge
(MOU, PIP /LI and /FU, PIP /FR, VFY, VFY /DV, VFY /LO, and TYPE of every text
file), which must pass; RSX must list exactly the files written, with the block
counts and free counts the program reports and the text as it was restored.

A case is skipped (exit 77) when rsx-judge lacks a prerequisite (simh pdp11,
Python pexpect, the RSX system disk), and when the program declines a volume of
the unit's size: V refusing the image, or I failing on it.  Sizes the program
has always served (up to 4096 blocks, multiples of 16) are never skipped for
that: a refusal there fails the case.  rsx-judge's status 3 (the simulator could
not be driven) is retried once; a second one fails the case with the dialogue.

Without --case every case runs, each on a simulator of its own, in parallel.
Exit status: 0 every case that ran passed, 1 one failed, 77 all were skipped.
"""
import argparse
import concurrent.futures
import gzip
import json
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RSX_JUDGE = os.path.normpath(os.path.join(HERE, '..', '..', '..', 'shared', 'tools',
                                          'rsx-judge'))
# rauser: an MSCP disk of RSX_JUDGE_MB simulator megabytes, 1954 blocks each,
# as rsx-judge reads the setting (its default, 535: 1,045,390 blocks, 256
# storage-bitmap blocks)
UNITS = {'rx50': 800, 'rl02': 20480, 'rd54': 311200,
         'rauser': int(os.environ.get('RSX_JUDGE_MB', '535')) * 1954}
# After the judge RSX goes on using the volume: it copies a file in and
# deletes it again with PIP, and VFY must find the volume clean once more.
THEN = ['UFD {dev}[377,377]', 'PIP {dev}[377,377]NEW.CMD=LB:[1,2]STARTUP.CMD',
        'PIP {dev}[377,377]NEW.CMD;*/DE', 'VFY {dev}']
SYSTEM_DISK = os.path.normpath(os.path.join(HERE, '..', '..', '..', 'shared', 'fixtures', 'rsx',
                                            'rsx11mp46-rl02pg.rl02.gz'))
# Text files of the system disk that the pip case types both ways.
SYSTEM_TEXTS = ['[1,2]BATCH.TXT', '[1,2]LOGIN.TXT', '[1,2]QMGSTOP.CMD', '[1,2]ACC.HLP',
                '[USER]FLY.TXT', '[1,24]QMGRESBLD.CMD']
SKIP = 77
TERMINAL_WIDTH = 80   # columns of the RSX terminal, and the pieces PIP writes to it
LONGEST_LINE = 510    # the longest line R takes


class Skipped(Exception):
    pass


class Failed(Exception):
    pass


def served(blocks):
    """Sizes the program has always written: a refusal there is a fault."""
    return blocks <= 4096 and blocks % 16 == 0


# ---- the program -------------------------------------------------------------
class Program:
    """Runs the program on one image in the case's work directory, every
    question answered yes."""

    def __init__(self, binary, work, image, log):
        self.binary = binary
        self.work = work
        self.image = image
        self.log = log

    def run(self, *args):
        try:
            r = subprocess.run([self.binary, '-y', '-i', self.image] + list(args),
                               cwd=self.work, stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=1800)
        except subprocess.TimeoutExpired:
            raise Failed('quillon %s did not end in 30 minutes' % ' '.join(args))
        self.log('quillon -y -i %s %s -> %d' % (os.path.basename(self.image),
                                              ' '.join(args) or '(no command)', r.returncode))
        return r.returncode, r.stdout.decode('latin-1'), r.stderr.decode('latin-1')

    def must(self, *args):
        return self.must_streams(*args)[0]

    def must_streams(self, *args):
        """Standard output and error of a command that must succeed; the
        questions, with the answer -y gives, are on standard error."""
        rc, out, err = self.run(*args)
        if rc != 0:
            raise Failed('quillon %s ended with status %d:\n%s%s' % (' '.join(args), rc, out, err))
        return out, err


def make_blank(path, blocks):
    with open(path, 'wb') as f:
        f.truncate(blocks * 512)


def require_writes(program, blocks):
    """Skips the case unless the program connects the blank image of
    `program` and initialises it: the program's own refusal tells what it
    writes, never a list of sizes."""
    rc, out, err = program.run()           # V alone: an empty script
    if rc == 0:
        rc, out, err = program.run('I')
    if rc == 0:
        return
    reason = 'the program does not initialise a volume of %d blocks yet: %s' % (
        blocks, (err + out).strip())
    raise (Failed if served(blocks) else Skipped)(reason)


# ---- rsx-judge ---------------------------------------------------------------
def rsx_python():
    """An interpreter with pexpect for rsx-judge.  Its first line runs the
    python3 that comes first in PATH (pyenv's or a venv's, say), while Debian's
    python3-pexpect serves /usr/bin/python3 only: the first of the two that
    imports pexpect runs it.  None when neither does."""
    for python in (shutil.which('python3'), '/usr/bin/python3'):
        if python and subprocess.run([python, '-c', 'import pexpect'],
                                     capture_output=True).returncode == 0:
            return python
    return None


def prerequisites():
    """The interpreter for rsx-judge once its prerequisites are there; checked
    before any work so that a machine without them skips at once (rsx-judge's
    own status 77 stays the last word)."""
    if not os.path.isfile(RSX_JUDGE):
        raise Skipped('rsx-judge not found at ' + RSX_JUDGE)
    if not shutil.which('pdp11'):
        raise Skipped("simh's pdp11 is not installed (Debian package simh)")
    python = rsx_python()
    if not python:
        raise Skipped('Python pexpect is not installed (Debian package python3-pexpect)')
    return python


def rsx(python, args, log):
    """Runs rsx-judge; returns (status, dialogue).  77 skips the case; 3 (the
    simulator could not be driven) is tried once more, then fails the case."""
    for attempt in (1, 2):
        t0 = time.time()
        try:
            r = subprocess.run([python, RSX_JUDGE] + args, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=3600)
        except subprocess.TimeoutExpired as e:
            raise Failed('rsx-judge %s did not end in an hour; its dialogue so far:\n%s' % (
                args[0], (e.stdout or b'').decode('latin-1')))
        text = (r.stdout + r.stderr).decode('latin-1')
        log('rsx-judge %s -> %d in %.0f s' % (' '.join(args[:2]), r.returncode, time.time() - t0))
        if r.returncode == SKIP:
            raise Skipped(text.strip())
        if r.returncode != 3:
            return r.returncode, text
        log('the simulator could not be driven' + ('; once more' if attempt == 1 else ''))
    raise Failed('rsx-judge could not drive the simulator twice; the last dialogue:\n' + text)


def dialogue_of(text, command):
    """The lines RSX printed for `command`, between its echo and the prompt."""
    lines = text.split('\n')
    for i, line in enumerate(lines):
        if line[:7] in ('[PASS] ', '[FAIL] ') and line[7:] == command:
            end = i - 1
            while end > 0 and lines[end].strip() != '>':
                end -= 1
            start = end - 1
            while start >= 0 and lines[start] != command:
                start -= 1
            if start >= 0:
                return lines[start + 1:end]
    raise Failed('the judge printed no dialogue for ' + command)


def on_terminal(records):
    """The lines the RSX terminal shows for these records.  PIP hands a record
    to TI: in pieces of at most 80 characters, each on a line of its own; the
    terminal expands a piece's tabs to stops of 8 and wraps it after the 80th
    column.  A piece of exactly 80 columns takes one line, an empty record one
    empty line."""
    shown = []
    for r in records:
        for at in range(0, max(len(r), 1), TERMINAL_WIDTH):
            piece = r[at:at + TERMINAL_WIDTH].expandtabs(8)
            shown += [piece[col:col + TERMINAL_WIDTH]
                      for col in range(0, max(len(piece), 1), TERMINAL_WIDTH)]
    return shown


def printable_text(record):
    return ''.join(c for c in record if c >= ' ' or c == '\t')


def printable(lines):
    """The lines that hold more than blanks, without control characters."""
    return [l for l in map(printable_text, lines) if l.strip()]


def pip_listing(text):
    """PIP /LI or /FU -> {(uic, NAME.TYP;V): (used, allocated, contiguous,
    file number)}; /LI gives no allocation and no file number (None).  PIP
    prints file numbers in octal, counts in decimal."""
    files, uic = {}, None
    full = re.compile(r'^(\S+;\d+)\s+\((\d+),\d+\)\s+(\d+)\./(\d+)\.\s+(C?)')
    short = re.compile(r'^(\S+;\d+)\s+(\d+)\.\s+(C?)')
    for line in text.split('\n'):
        m = re.match(r'^Directory [A-Z]+\d*:(\[[^]]+\])', line)
        if m:
            uic = m.group(1)
            continue
        m = full.match(line)
        if m and uic:
            files[(uic, m.group(1))] = (int(m.group(3)), int(m.group(4)), m.group(5) == 'C',
                                        int(m.group(2), 8))
            continue
        m = short.match(line)
        if m and uic:
            files[(uic, m.group(1))] = (int(m.group(2)), None, m.group(3) == 'C', None)
    return files


def program_listing(text):
    """The program's D -> {(uic, NAME.TYP;V): (used, allocated, contiguous)}."""
    files, uic = {}, None
    for line in text.split('\n'):
        m = re.search(r'RSX-11M diskette directory\s+\S?:(\S+)', line)
        if m:
            uic = m.group(1)
            continue
        m = re.match(r'^(\S+)\s*\.(\S*)\s*;(\d+)\s+(\d+)\./(\d+)\s+(C?)', line)
        if m and uic:
            files[(uic, '%s.%s;%s' % m.group(1, 2, 3))] = (int(m.group(4)), int(m.group(5)),
                                                          m.group(6) == 'C')
    return files


def free_counts(text, by_rsx):
    """(free blocks, used blocks, free headers, used headers) from PIP /FR or F."""
    if by_rsx:
        b = re.search(r'has (\d+)\. blocks free, (\d+)\. blocks used', text)
        h = re.search(r'(\d+)\. file headers are free, (\d+)\. headers used', text)
    else:
        b = re.search(r'(-?\d+)\.\s+blocks are free,\s+(-?\d+)\.\s+blocks\s+used', text)
        h = re.search(r'(-?\d+)\.\s+file headers are free,\s+(-?\d+)\.\s+headers used', text)
    if not b or not h:
        raise Failed('no free counts in:\n' + text)
    return tuple(int(x) for x in b.groups() + h.groups())


def extents(image, fnum):
    """The retrieval pointers (first LBN, count) of file `fnum`, extension
    headers followed, read from the image on its own: the index file's header
    follows the index bitmap, and file F's header is index-file virtual block
    2 + bitmap blocks + F.  The index file's own map may run on in extension
    headers, each of which lies in the part of the index file mapped before
    it."""
    with open(image, 'rb') as f:
        def block(lbn):
            f.seek(lbn * 512)
            return f.read(512)

        def pointers(h):
            mp = 2 * h[1]
            use, out = h[mp + 8], []
            for at in range(mp + 10, mp + 10 + 2 * use, 4):
                high, count, low = struct.unpack_from('<BBH', h, at)
                out.append(((high << 16) | low, count + 1))
            return out, struct.unpack_from('<H', h, mp + 2)[0]

        def follow(first, runs, index_map):
            """Adds to `runs` the pointers of the chain from extension file
            number `first` on."""
            next_fnum, seen = first, set()
            while next_fnum:
                if next_fnum in seen:
                    raise Failed('the extension headers of file %d form a loop' % fnum)
                seen.add(next_fnum)
                vbn = 2 + ibsz + next_fnum
                for lbn, count in index_map:
                    if vbn <= count:
                        break
                    vbn -= count
                else:
                    raise Failed('file %d has no header block in the index file' % next_fnum)
                more, next_fnum = pointers(block(lbn + vbn - 1))
                runs += more

        ibsz, iblb_hi, iblb = struct.unpack_from('<HHH', block(1), 0)
        index_map, index_next = pointers(block((iblb_hi << 16) + iblb + ibsz))
        follow(index_next, index_map, index_map)
        if fnum == 1:
            return index_map
        runs = []
        follow(fnum, runs, index_map)
        return runs


# ---- what the volume holds ---------------------------------------------------
class Volume:
    """What the volume must hold: (uic, NAME.TYP;V) -> {'records': the text
    records, 'data': the exact bytes}, either None when not known.  Records are
    checked against C and against what RSX types, bytes against C/B."""

    def __init__(self):
        self.files = {}

    def add(self, uic, name, records=None, data=None, typed=True):
        self.files[(uic, name)] = {'records': records, 'data': data, 'typed': typed}

    def remove(self, uic, name):
        del self.files[(uic, name)]

    def texts(self):
        return sorted(k for k, v in self.files.items() if v['records'] is not None and v['typed'])


def sample_records(seed, count, widths):
    """Lines of words, blanks and tabs, of the widths given (0: empty)."""
    rng = random.Random(seed)
    words = ['PDP-11', 'rsx', 'Files-11', 'volume', 'header', 'extent', 'block', 'MCR', 'a',
             'of', 'the', '[200,200]', 'TKB', 'PIP/LI', 'index;1', '42.', '&', '#', '(*)']
    out = []
    for i in range(count):
        width = rng.choice(widths)
        line = '%04d' % i
        while len(line) < width:
            line += rng.choice([' ', ' ', '\t', '  ']) + rng.choice(words)
        out.append(line[:width])
    return out


class Case:
    def __init__(self, name, binary, python, keep, log):
        self.name = name
        self.kind, self.unit = name.split('-')
        self.blocks = UNITS[self.unit]
        self.binary = binary
        self.python = python
        self.keep = keep
        self.log = lambda line: log('%s: %s' % (name, line))
        self.work = tempfile.mkdtemp(prefix='quillon-judge-%s-' % name)
        self.image = os.path.join(self.work, 'VOLUME.DSK')
        self.program = Program(binary, self.work, self.image, self.log)
        self.volume = Volume()
        self.fragmented = []    # files that must lie in more than one run
        os.makedirs(os.path.join(self.work, 'HOST'))
        os.makedirs(os.path.join(self.work, 'OUT'))

    # -- changes through the program
    def host(self, name):
        """The host file for the RSX name NAME.TYP; NAME. is the host file
        NAME, as on DOS."""
        return os.path.join(self.work, 'HOST', name[:-1] if name.endswith('.') else name)

    def restore_text(self, uic, name, records, version=1, last_end=True, typed=True):
        """R of a host file of these records; without last_end its last line
        has no line end.  A file not `typed` is read back but not typed by
        RSX."""
        with open(self.host(name), 'w', encoding='latin-1',
                  newline='\n') as f:
            f.write(''.join(r + '\n' for r in records)[:None if last_end else -1])
        self.volume.add(uic, self.restore('R', uic, name, version), records=list(records),
                        typed=typed)

    def restore_binary(self, uic, name, size, version=1):
        data = random.Random('%s %s;%d' % (self.name, name, version)).randbytes(size)
        with open(self.host(name), 'wb') as f:
            f.write(data)
        self.volume.add(uic, self.restore('R/B', uic, name, version), data=data)

    def restore_many(self, uic, folder, sizes):
        """R/B of a host directory of binary files, NAME -> size, in one command."""
        os.makedirs(os.path.join(self.work, 'HOST', folder))
        for name, size in sizes.items():
            data = random.Random('%s %s' % (self.name, name)).randbytes(size)
            with open(os.path.join(self.work, 'HOST', folder, name), 'wb') as f:
                f.write(data)
            self.volume.add(uic, name + ';1', data=data)
        out = self.program.must('R/B', 'HOST/%s/*.*' % folder, uic)
        for name in sizes:
            if '%s %-13s;1' % (uic, name) not in out:
                raise Failed('R/B of %s restored no %s:\n%s' % (folder, name, out))

    def restore(self, command, uic, name, version):
        """Restores the host file of `name`; returns NAME.TYP;V."""
        out = self.program.must(command, 'HOST/' + name, uic)
        line = '%s %-13s;%d' % (uic, name, version)
        if line not in out:
            raise Failed('%s of %s printed no line "%s":\n%s' % (command, name, line, out))
        return '%s;%d' % (name, version)

    def delete(self, uic, spec, names=None):
        """E of the file specification `spec`, which must delete exactly
        `names` (the specification itself when not given)."""
        names = names or [spec]
        # Each file's line is its question, answered by -y.
        out, asked = self.program.must_streams('E', uic + spec)
        gone = re.findall(r'^.:\S+\s+(\S+)\s*\.(\S*)\s*;(\d+)', asked, re.M)
        if sorted('%s.%s;%s' % g for g in gone) != sorted(names):
            raise Failed('E %s%s should delete %s:\n%s%s' % (uic, spec, names, out, asked))
        for name in names:
            self.volume.remove(uic, name)

    def free_blocks(self):
        return free_counts(self.program.must('F'), False)[0]

    def big_files(self, uic):
        """Most of the free space in large files that fill the holes first:
        one file on a small volume; above 65536 blocks enough of them to reach
        past block 65535."""
        free = self.free_blocks()
        if self.blocks <= 4096:
            sizes = [(free * 3 // 5) * 512 + 123]
        else:
            total, sizes = min(free * 3 // 5, 70000), []
            while total > 0:
                sizes.append(min(total, 20000) * 512 - 77)
                total -= min(total, 20000)
        for i, size in enumerate(sizes):
            self.restore_binary(uic, 'BIG%d.BIN' % i, size)
        self.fragmented.append((uic, 'BIG0.BIN;1'))

    # -- reading back through the program
    def copy_out(self, mode, spec):
        """The bytes C or C/B writes for one file."""
        out_dir = os.path.join(self.work, 'OUT')
        shutil.rmtree(out_dir)
        os.makedirs(out_dir)
        self.program.must(mode, spec, 'OUT/')
        got = os.listdir(out_dir)
        if len(got) != 1:
            raise Failed('%s %s wrote %s' % (mode, spec, got))
        with open(os.path.join(out_dir, got[0]), 'rb') as f:
            return f.read()

    def read_back(self):
        """C/B of every file whose bytes are known, C of every text file (its
        records, each ended by LF); D lists exactly these files.  Returns
        D's listing."""
        for (uic, name), want in sorted(self.volume.files.items()):
            checks = []
            if want['data'] is not None:
                checks.append(('C/B', want['data']))
            if want['records'] is not None:
                checks.append(('C', b''.join(r.encode('latin-1') + b'\n'
                                             for r in want['records'])))
            for mode, expected in checks:
                data = self.copy_out(mode, uic + name)
                if data != expected:
                    raise Failed('%s %s%s: %d bytes where %d were written%s' % (
                        mode, uic, name, len(data), len(expected),
                        first_difference(data, expected)))
        listed = program_listing(self.program.must('D', '[*]*.*;*'))
        if set(listed) != set(self.volume.files):
            raise Failed('D and what was written differ in %s' % sorted(
                set(listed) ^ set(self.volume.files)))
        return listed

    # -- the judge
    def judge(self, listed):
        """RSX judges the image; then its listing, its free counts and the text
        it types must agree with what the program wrote and reports."""
        dev = 'DL1:' if self.unit.startswith('rl') else 'DU1:'
        args = ['judge', self.image, '--unit', self.unit]
        for uic, name in self.volume.texts():
            args += ['--type-spec', uic + name]
        for line in THEN:
            args += ['--then', line]
        rc, text = rsx(self.python, args, self.log)
        if rc != 0:
            raise Failed('RSX found a fault (rsx-judge status %d):\n%s' % (rc, text))
        self.log('RSX passed the volume:\n' + text[text.find('=== RSX verdicts ==='):].strip())
        problems = []
        fu = pip_listing('\n'.join(dialogue_of(text, 'PIP %s[*,*]/FU' % dev)))
        li = pip_listing('\n'.join(dialogue_of(text, 'PIP %s[*,*]/LI' % dev)))
        for key in sorted(set(fu) | set(li) | set(listed)):
            ours, full, short = listed.get(key), fu.get(key), li.get(key)
            if not ours or not full or not short or full[:3] != ours or short[0] != ours[0]:
                problems.append('%s%s: D %s, PIP /FU %s, PIP /LI %s' % (key + (ours, full, short)))
                continue
            runs = extents(self.image, full[3])
            if full[2] and any(a + n != b for (a, n), (b, _) in zip(runs, runs[1:])):
                problems.append('%s%s is marked contiguous but lies in %s' % (key + (runs,)))
            if key in self.fragmented and all(a + n == b for (a, n), (b, _)
                                              in zip(runs, runs[1:])):
                problems.append('%s%s lies in one run %s: the case misses its point'
                                % (key + (runs,)))
        highest = max((lbn + n - 1 for f in fu.values() for lbn, n in extents(self.image, f[3])),
                      default=0)
        if self.blocks > 65536 and highest <= 65535:
            problems.append('no file lies above block 65535 (the highest is %d)' % highest)
        theirs = free_counts('\n'.join(dialogue_of(text, 'PIP %s/FR' % dev)), True)
        ours = free_counts(self.program.must('F'), False)
        if theirs != ours:
            problems.append('PIP /FR counts %s, F counts %s (blocks free, used; headers free, '
                            'used)' % (theirs, ours))
        for uic, name in self.volume.texts():
            command = 'PIP TI:=%s%s%s' % (dev, uic, name)
            shown = dialogue_of(text, command)
            records = self.volume.files[(uic, name)]['records']
            want = on_terminal(records)
            if any(c < ' ' and c != '\t' for r in records for c in r):
                # the terminal acts on control characters (a form feed becomes
                # line feeds to the end of its page, an escape is swallowed):
                # the printable text is compared
                shown, want = printable(shown), printable(on_terminal(map(printable_text,
                                                                          records)))
            if shown != want:
                problems.append('%s typed %d lines, %d expected%s' % (
                    command, len(shown), len(want), first_line_difference(shown, want)))
        if problems:
            raise Failed('RSX passed the volume but disagrees with the program:\n  ' +
                         '\n  '.join(problems) + '\n' + text)

    # -- the cases
    def run(self):
        t0 = time.time()
        try:
            {'write': self.write_case, 'rsxmade': self.rsxmade_case, 'lines': self.lines_case,
             'pip': self.pip_case}[self.kind]()
            self.log('PASS in %.0f s' % (time.time() - t0))
            return 0
        except Skipped as e:
            self.log('SKIPPED: %s' % e)
            return SKIP
        except Failed as e:
            self.log('FAIL after %.0f s: %s' % (time.time() - t0, e))
            return 1
        finally:
            self.cleanup()

    def cleanup(self):
        if self.keep:
            self.log('work directory kept: ' + self.work)
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    def write_case(self):
        make_blank(self.image, self.blocks)
        require_writes(self.program, self.blocks)
        for uic in ('[200,200]', '[201,3]', '[300,300]'):   # [300,300] stays empty
            self.program.must('U', uic)
        self.restore_text('[200,200]', 'LINES.TXT', [
            'FIRST LINE OF A TEXT FILE', '', 'third line, after an empty one',
            '\tA TAB, THEN lower case', '  two leading blanks and two trailing  ', 'odd',
            'even', 'x' * 79, 'y' * 80, 'z' * 81, 'LAST LINE'])
        self.restore_text('[200,200]', 'EMPTY.TXT', [])
        self.restore_text('[200,200]', 'LONG.TXT',
                          ['BEFORE', 'L' * (LONGEST_LINE - 10) + '0123456789', 'AFTER'])
        self.restore_text('[200,200]', 'NOTES.TXT', sample_records(1, 60, [1, 9, 30, 71]))
        for size in (1, 511, 512, 513, 1000, 1024, 5 * 512 + 100, 20 * 512):
            self.restore_binary('[201,3]', 'B%d.BIN' % size, size)
        self.restore_binary('[201,3]', 'PROG.TSK', 30 * 512)    # contiguous by its type
        self.restore_binary('[201,3]', 'LIB.OLB', 10 * 512 + 256)
        self.restore_text('[201,3]', 'AFTER.TXT', sample_records(2, 40, [0, 5, 64, 200]))
        # holes early on the volume, which the next files fill first
        for uic, name in (('[201,3]', 'B512.BIN;1'), ('[201,3]', 'B1000.BIN;1'),
                          ('[201,3]', 'B10240.BIN;1'), ('[200,200]', 'NOTES.TXT;1')):
            self.delete(uic, name)
        self.restore_text('[200,200]', 'LINES.TXT',
                          ['', 'A SECOND VERSION', '', 'OF LINES.TXT', ''], version=2)
        self.big_files('[201,3]')
        self.program.must('U', '[202,2]')
        self.restore_text('[202,2]', 'LATE.TXT', sample_records(3, 200, [10, 50, 132]))
        self.restore_binary('[202,2]', 'LATE.BIN', 3 * 512 + 1)
        self.delete('[201,3]', 'B1.BIN;1')
        # a named directory
        self.program.must('U', '[TOOLS]')
        self.restore_text('[TOOLS]', 'README.', ['A FILE WITHOUT A TYPE', 'IN [TOOLS]'])
        self.restore_binary('[TOOLS]', 'TOOL.TSK', 7 * 512)
        # a directory of 40 entries grows past its first block (and moves);
        # a wildcard deletion frees entries in both blocks, the next files
        # take them again
        self.program.must('U', '[203,3]')
        self.restore_many('[203,3]', 'MANY', {'F%04d.DAT' % i: 37 * i for i in range(1, 41)})
        self.delete('[203,3]', 'F00?3.DAT;*', ['F%04d.DAT;1' % i for i in (3, 13, 23, 33)])
        self.restore_many('[203,3]', 'MORE', {'G%04d.DAT' % i: 600 for i in range(1, 6)})
        grown = program_listing(self.program.must('D', '[0,0]203003.DIR;1'))
        if grown.get(('[0,0]', '203003.DIR;1'), (0,))[0] < 2:
            raise Failed('[203,3] holds one block (%s): the case misses its point' % grown)
        self.judge(self.read_back())

    def rsxmade_case(self):
        # RSX takes minutes to make a volume: first the program must show that
        # it writes this size at all, on a scratch image
        probe = os.path.join(self.work, 'PROBE.DSK')
        make_blank(probe, self.blocks)
        require_writes(Program(self.binary, self.work, probe, self.log), self.blocks)
        os.remove(probe)
        manifest_path = os.path.join(self.work, 'manifest.json')
        # on volumes with headers to spare RSX spreads [201,3] over two
        # blocks, and the program's files go into that directory too (RSX
        # gives an RX50 48 headers, which 40 more files would not leave)
        spread = ['--files', '40'] if self.blocks > 4096 else []
        rc, text = rsx(self.python, ['make', self.image, '--unit', self.unit,
                                     '--manifest', manifest_path] + spread, self.log)
        if rc != 0:
            raise Failed('RSX could not make the volume (rsx-judge status %d):\n%s' % (rc, text))
        with open(manifest_path) as f:
            manifest = json.load(f)

        # the program reads the volume as RSX wrote it: every file, and the
        # counts RSX gave
        listed = program_listing(self.program.must('D', '[*]*.*;*'))
        ours = free_counts(self.program.must('F'), False)
        theirs = tuple(manifest[k] for k in ('free_blocks', 'used_blocks', 'free_headers',
                                             'used_headers'))
        if ours != theirs:
            raise Failed('F counts %s on the volume RSX made; RSX counted %s' % (ours, theirs))
        for f in manifest['files']:
            uic, name, used = f['uic'], f['name'], f['blocks_used']
            rsx_said = (used, f['blocks_allocated'], f['contiguous'])
            if listed.get((uic, name)) != rsx_said:
                raise Failed('D shows %s%s as %s; RSX listed %s' % (
                    uic, name, listed.get((uic, name)), rsx_said))
            data = self.copy_out('C/B', uic + name)
            if not ((used - 1) * 512 < len(data) <= used * 512 or used == len(data) == 0):
                raise Failed('C/B %s%s gave %d bytes for %d blocks used' % (
                    uic, name, len(data), used))
            records = None
            if f['kind'] == 'text':
                records = self.copy_out('C', uic + name).decode('latin-1').split('\n')[:-1]
                if 'records' in f and records != f['records']:
                    raise Failed('C %s%s gave %s; RSX wrote %s' % (uic, name, records,
                                                                   f['records']))
            # RSX's files must read the same after the program's changes
            self.volume.add(uic, name, records=records, data=data)
        if set(listed) != set(self.volume.files):
            raise Failed('D lists %s; RSX listed %s' % (sorted(listed), sorted(self.volume.files)))

        # the program changes it
        self.restore_text('[200,200]', 'TYPED.TXT',
                          ['RESTORED OVER A FILE TYPED AT RSX', '', 'lower case\tand a tab'],
                          version=2)
        self.restore_text('[200,200]', 'LONG.TXT', ['L' * LONGEST_LINE])
        self.restore_text('[201,3]', 'EMPTY.TXT', [])
        self.restore_binary('[201,3]', 'SMALL.BIN', 700)
        self.restore_binary('[201,3]', 'PROG.TSK', 12 * 512)
        self.delete('[200,200]', 'SYSLIB.OLB;1')    # RSX's, contiguous
        self.delete('[201,3]', 'SMALL.BIN;1')       # the program's own
        if spread:                                  # entries in RSX's first block
            self.delete('[201,3]', 'F000?.TXT;*', ['F%04d.TXT;1' % i for i in range(1, 10)])
        self.big_files('[201,3]')
        self.program.must('U', '[202,2]')
        self.restore_text('[202,2]', 'NEW.TXT', sample_records(4, 100, [0, 20, 90]))
        self.judge(self.read_back())


    def lines_case(self):
        """R of lines past the plain form's 510 characters, and of a last line
        without its line end."""
        make_blank(self.image, self.blocks)
        require_writes(self.program, self.blocks)
        self.program.must('U', '[200,200]')
        self.restore_text('[200,200]', 'L511.TXT', ['a' * 510 + 'A', 'after'])
        self.restore_text('[200,200]', 'L4096.TXT', ['first', 'b' * 4095 + 'B', 'after'])
        self.restore_text('[200,200]', 'NOEND.TXT', ['one', 'two'], last_end=False)
        # RSX's PIP has no buffer for a record this long ("Not enough buffer
        # space available"): C reads it back and VFY judges the volume
        self.restore_text('[200,200]', 'L32767.TXT', ['c' * 32766 + 'C'], typed=False)
        self.judge(self.read_back())

    def pip_case(self):
        """A handful of text files of the RSX-11M-PLUS system disk: T shows
        what RSX's own PIP types."""
        if not os.path.isfile(SYSTEM_DISK):
            raise Skipped('no system disk at ' + SYSTEM_DISK)
        with gzip.open(SYSTEM_DISK, 'rb') as src, open(self.image, 'wb') as dst:
            shutil.copyfileobj(src, dst)
        commands = ['PIP TI:=DL1:' + spec for spec in SYSTEM_TEXTS]
        rc, text = rsx(self.python, ['cmds', self.image, '--unit', self.unit, '--copy',
                                     'MOU DL1:/OVR'] + commands + ['DMO DL1:'], self.log)
        if rc != 0:
            raise Failed('rsx-judge cmds ended with status %d:\n%s' % (rc, text))
        problems = []
        for spec, command in zip(SYSTEM_TEXTS, commands):
            rc, out, err = self.program.run('T', spec)
            records = out.split('\n')[:-1]
            shown, want = compare_typed(typed_lines(text, command), records)
            if rc != 0 or shown != want:
                problems.append('%s: status %d, %d lines typed, %d shown by RSX%s' % (
                    spec, rc, len(want), len(shown), first_line_difference(shown, want)))
        if problems:
            raise Failed('T and PIP disagree:\n  ' + '\n  '.join(problems) + '\n' + text)


def typed_lines(text, command):
    """The lines RSX printed for `command` in a cmds dialogue: after its echo,
    up to the next prompt."""
    lines = text.split('\n')
    if command not in lines:
        raise Failed('the dialogue holds no ' + command)
    start = lines.index(command) + 1
    end = start
    while end < len(lines) and lines[end].strip() != '>':
        end += 1
    return lines[start:end]


def compare_typed(shown, records):
    """(what RSX showed, what it shows for these records), as the judge of a
    volume compares them: the printable text when a record holds control
    characters, which the terminal acts on."""
    want = on_terminal(records)
    if any(c < ' ' and c != '\t' for r in records for c in r):
        return printable(shown), printable(on_terminal(map(printable_text, records)))
    return shown, want


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return ', the first difference at byte %d' % i
    return ''


def first_line_difference(shown, want):
    for i, (x, y) in enumerate(zip(shown, want)):
        if x != y:
            return ':\n    line %d shown    %r\n    and expected %r' % (i + 1, x, y)
    return ''


def main():
    names = ['%s-%s' % (kind, unit) for kind in ('write', 'rsxmade') for unit in UNITS]
    names += ['lines-rx50', 'pip-rl02']
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--quillon', help='the program (build/quillon)')
    ap.add_argument('--case', action='append', choices=names, help='run this case (repeatable)')
    ap.add_argument('--jobs', type=int, default=os.cpu_count(), help='cases run at once')
    ap.add_argument('--keep', action='store_true', help='keep the work directories')
    ap.add_argument('--list', action='store_true', help='print the names of the cases')
    a = ap.parse_args()
    if a.list:
        print('\n'.join(names))
        return 0
    if not a.quillon:
        ap.error('--quillon is needed')
    cases = a.case or names

    def log(line):
        print(line, flush=True)

    try:
        python = prerequisites()
    except Skipped as e:
        for name in cases:
            log('%s: SKIPPED: %s' % (name, e))
        return SKIP
    binary = os.path.abspath(a.quillon)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
        statuses = list(pool.map(lambda n: Case(n, binary, python, a.keep, log).run(), cases))
    if len(cases) > 1:
        print('\n=== judged by RSX ===')
        for name, status in zip(cases, statuses):
            print('%-14s %s' % (name, {0: 'PASS', SKIP: 'SKIPPED'}.get(status, 'FAIL')))
    if set(statuses) == {SKIP}:
        return SKIP
    return 1 if set(statuses) - {0, SKIP} else 0


if __name__ == '__main__':
    sys.exit(main())
