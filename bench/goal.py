#!/usr/bin/env python3
"""Each command against the floor of the same work, in one run.

Usage: goal.py PATH_TO_QUILLON [RUNS]

Every row times the program and its floor alternately, RUNS times each (one
run of each per pair, the preparation of a run untimed), and reports both
medians, their ratio and the program's peak memory (GNU time).  Floors:
`cp -r` of the same host tree, `cat` of the same bytes (into a file where the
program writes a file), `rm -r` of the same tree for E, `truncate` for I.
Then R/B with 100, 1,000 and 10,000 files in one directory (cost per file
and ratio), and system-call counts (strace -c) where the work fixes them.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

QUILLON = os.path.abspath(sys.argv[1])
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 9
TIME = "/usr/bin/time"
BIG = 1044480


LAST_CPU = [0.0]  # user + system seconds of the last run()


def run(argv, stdin_text="", cwd=None, out=os.devnull):
    """Runs argv with stdin_text and stdout into `out`; returns seconds (and
    leaves the child's processor time in LAST_CPU)."""
    with open(out if os.path.isabs(out) else os.path.join(cwd or ".", out), "wb") as o:
        start = time.perf_counter()
        p = subprocess.Popen(argv, stdin=subprocess.PIPE, cwd=cwd, stdout=o, stderr=subprocess.DEVNULL)
        p.stdin.write(stdin_text.encode())
        p.stdin.close()
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        elapsed = time.perf_counter() - start
        LAST_CPU[0] = usage.ru_utime + usage.ru_stime
        return elapsed


def session(image, lines):
    return "V " + image + "\n" + "".join(l + "\n" for l in lines)


def q(cwd, image, lines, out=os.devnull):
    return run([QUILLON], session(image, lines), cwd, out)


def peak_kib(argv, stdin_text="", cwd=None):
    if not os.path.exists(TIME):
        return None
    with tempfile.NamedTemporaryFile("r") as t:
        subprocess.run([TIME, "-f", "%M", "-o", t.name] + argv, input=stdin_text.encode(), cwd=cwd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(t.read().split()[-1])


CPU = {}  # the processor-time medians of the last alternate(): prog, floor


def alternate(prog, floor, prep_prog=None, prep_floor=None, runs=RUNS):
    """Medians of prog and floor, timed in alternation."""
    a, b, ca, cb = [], [], [], []
    for _ in range(runs):
        if prep_prog:
            prep_prog()
        a.append(prog())
        ca.append(LAST_CPU[0])
        if prep_floor:
            prep_floor()
        b.append(floor())
        cb.append(LAST_CPU[0])
    CPU["prog"], CPU["floor"] = statistics.median(ca), statistics.median(cb)
    return statistics.median(a), statistics.median(b)


def syscalls(argv, stdin_text, cwd, names):
    """Calls of each name in `names` that strace -c counts for argv."""
    if not shutil.which("strace"):
        return None
    with tempfile.NamedTemporaryFile("r") as t:
        subprocess.run(["strace", "-f", "-c", "-o", t.name] + argv, input=stdin_text.encode(), cwd=cwd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        counts = {n: 0 for n in names}
        for line in t.read().splitlines():
            parts = line.split()
            if parts and parts[-1] in counts and len(parts) >= 4:
                counts[parts[-1]] = int(parts[3])
        return counts


VALGRIND = shutil.which("valgrind")


def instructions(cwd, image, lines):
    """User-space instructions of one session (callgrind): repeatable where
    timings of a few milliseconds are not."""
    r = subprocess.run([VALGRIND, "--tool=callgrind", "--callgrind-out-file=/dev/null", QUILLON],
                       input=session(image, lines).encode(), cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    for line in r.stderr.decode(errors="replace").splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1])
    return 0


def sparse(path, blocks):
    with open(path, "wb") as f:
        f.truncate(blocks * 512)


def fresh_volume(cwd, image, blocks, headers="", dirs=()):
    sparse(os.path.join(cwd, image), blocks)
    q(cwd, image, [f"I {headers}".strip(), "Y"] + [f"U {d}" for d in dirs])


def clean_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def text_tree(root, files, size, rng):
    os.makedirs(root, exist_ok=True)
    for i in range(files):
        lines, n = [], 0
        while n < size:
            line = "".join(rng.choice("ABCDEFGHIJ KLMNOP 0123456789") for _ in range(rng.randint(0, 100)))
            lines.append(line + "\r\n")
            n += len(line) + 2
        with open(os.path.join(root, f"T{i:05d}.TXT"), "w", newline="") as f:
            f.write("".join(lines))


def binary_tree(root, files, rng, most=1024):
    os.makedirs(root, exist_ok=True)
    for i in range(files):
        r = rng.random()
        size = 0 if r < 0.25 else rng.randint(1, min(512, most)) if r < 0.85 else rng.randint(1, most)
        with open(os.path.join(root, f"F{i:05d}.BIN"), "wb") as f:
            f.write(rng.randbytes(size))


ROWS = []


def row(name, floor_name, t, f, peak):
    cpu = CPU["prog"] / CPU["floor"] if CPU.get("floor") else float("nan")
    ROWS.append((name, floor_name, t, f, peak))
    print(f"{name:<34} {t * 1000:>9.2f} {floor_name:<18} {f * 1000:>9.2f} {t / f:>6.2f} {cpu:>6.2f} "
          f"{peak or '-':>9}", flush=True)


def text_rows(w, rng):
    """C and R of 200 text files of 20 KiB on a 1,044,480-block volume, T of 4 MiB."""
    text_tree(os.path.join(w, "TEXT"), 200, 20 * 1024, rng)
    text_tree(os.path.join(w, "BIGT"), 1, 4 * 1024 * 1024, rng)
    fresh_volume(w, "TXT.DSK", BIG, "", ["[1,1]", "[1,2]"])
    q(w, "TXT.DSK", ["R TEXT\\*.* [1,1]", "R BIGT\\*.* [1,2]"])
    shutil.copy(os.path.join(w, "TXT.DSK"), os.path.join(w, "TXT0.DSK"))
    c = ["C [1,1]*.* OUT"]
    t, f = alternate(lambda: q(w, "TXT.DSK", c), lambda: run(["cp", "-r", "TEXT", "CP"], cwd=w),
                     lambda: clean_dir(os.path.join(w, "OUT")), lambda: shutil.rmtree(os.path.join(w, "CP"), True))
    clean_dir(os.path.join(w, "OUT"))
    row("C (text), 200 x 20 KiB, 1044480 bl", "cp -r", t, f, peak_kib([QUILLON], session("TXT.DSK", c), w))
    tt = ["T [1,2]T00000.TXT"]
    t, f = alternate(lambda: q(w, "TXT.DSK", tt), lambda: run(["cat", "BIGT/T00000.TXT"], cwd=w))
    row("T of a 4 MiB text file", "cat", t, f, peak_kib([QUILLON], session("TXT.DSK", tt), w))
    r = ["R TEXT\\*.* [1,1]"]

    def reset():
        subprocess.run(["cp", "--sparse=always", "TXT0.DSK", "TXT.DSK"], cwd=w, check=True)
        q(w, "TXT.DSK", ["E [1,1]*.*;*", "G"])
    t, f = alternate(lambda: q(w, "TXT.DSK", r), lambda: run(["cp", "-r", "TEXT", "CP"], cwd=w),
                     reset, lambda: shutil.rmtree(os.path.join(w, "CP"), True))
    reset()
    row("R (text), 200 x 20 KiB", "cp -r", t, f, peak_kib([QUILLON], session("TXT.DSK", r), w))
    clean_dir(os.path.join(w, "OUT"))
    n = syscalls([QUILLON], session("TXT0.DSK", c), w, ["write"])
    out_bytes = sum(os.path.getsize(os.path.join(w, "OUT", x)) for x in os.listdir(os.path.join(w, "OUT")))
    if n:
        print(f"  C (text): {n['write']} writes for {out_bytes} bytes of host text in 200 files "
              f"({n['write'] / 200:.1f} per file)")
    for x in ("TXT.DSK", "TXT0.DSK"):
        os.remove(os.path.join(w, x))


def volume_rows(w):
    """C/D, R/D and I of a 1,044,480-block volume."""
    fresh_volume(w, "WHOLE.DSK", BIG, "", ["[1,1]"])
    cd = ["C/D OUT\\COPY.DSK"]
    t, f = alternate(lambda: q(w, "WHOLE.DSK", cd), lambda: run(["cat", "WHOLE.DSK"], cwd=w, out="CAT.DSK"),
                     lambda: clean_dir(os.path.join(w, "OUT")))
    row("C/D, 1044480 blocks", "cat image > file", t, f, peak_kib([QUILLON], session("WHOLE.DSK", cd), w))
    shutil.copy(os.path.join(w, "WHOLE.DSK"), os.path.join(w, "SRC.DSK"))
    rd = ["R/D SRC.DSK", "Y"]
    t, f = alternate(lambda: q(w, "WHOLE.DSK", rd), lambda: run(["cat", "SRC.DSK"], cwd=w, out="CAT.DSK"))
    row("R/D, 1044480 blocks", "cat image > file", t, f, peak_kib([QUILLON], session("WHOLE.DSK", rd), w))
    clean_dir(os.path.join(w, "OUT"))
    n = syscalls([QUILLON], session("WHOLE.DSK", cd), w, ["read", "pread64", "write", "pwrite64"])
    if n:
        per = BIG * 512 / 65536
        print(f"  C/D: {n['pread64'] + n['read']} reads and {n['write'] + n['pwrite64']} writes "
              f"for {per:.0f} pieces of 64 KiB")
    os.remove(os.path.join(w, "SRC.DSK"))
    os.remove(os.path.join(w, "CAT.DSK"))
    ii = ["I", "Y"]
    t, f = alternate(lambda: q(w, "WHOLE.DSK", ii), lambda: run(["truncate", "-s", str(BIG * 512), "T.DSK"], cwd=w),
                     lambda: sparse(os.path.join(w, "WHOLE.DSK"), BIG),
                     lambda: os.path.exists(os.path.join(w, "T.DSK")) and os.remove(os.path.join(w, "T.DSK")))
    row("I, 1044480 blocks", "truncate", t, f, peak_kib([QUILLON], session("WHOLE.DSK", ii), w))
    os.remove(os.path.join(w, "WHOLE.DSK"))
    shutil.rmtree(os.path.join(w, "OUT"), True)


def full_rows(w, rng):
    """D, F, C/B and E of a full 4096-block volume."""
    layout = {"BIG": 1100, "MID": 400, "SMALL": 200}
    dirs = {"BIG": "[1,1]", "MID": "[1,2]", "SMALL": "[1,3]"}
    host = os.path.join(w, "HOST")
    for d, n in layout.items():
        binary_tree(os.path.join(host, d), n, rng)
    fresh_volume(w, "FULL.DSK", 4096, "2043", dirs.values())
    q(w, "FULL.DSK", [f"R/B HOST\\{d}\\*.* {dirs[d]}" for d in layout])
    shutil.copy(os.path.join(w, "FULL.DSK"), os.path.join(w, "FULL0.DSK"))
    cat = lambda: run(["cat", "FULL.DSK"], cwd=w)
    # Sessions of a few milliseconds: three times the runs.
    for name, lines in (("(V only: start and connect)", []),
                        ("D [*,*]*.*;* of 4096 blocks", ["D [*,*]*.*;* NUL"]),
                        ("D [*,*] of 4096 blocks", ["D [*,*] NUL"]), ("F of 4096 blocks", ["F"])):
        t, f = alternate(lambda: q(w, "FULL.DSK", lines), cat, runs=3 * RUNS)
        row(name, "cat image", t, f, peak_kib([QUILLON], session("FULL.DSK", lines), w))
    cb = ["C/B [*,*]*.* OUT"]
    t, f = alternate(lambda: q(w, "FULL.DSK", cb), lambda: run(["cp", "-r", "HOST", "CP"], cwd=w),
                     lambda: clean_dir(os.path.join(w, "OUT")), lambda: shutil.rmtree(os.path.join(w, "CP"), True))
    row("C/B [*,*]*.*, 1700 files", "cp -r", t, f, peak_kib([QUILLON], session("FULL.DSK", cb), w))
    e = ["E [*,*]*.*;*", "G"]
    t, f = alternate(lambda: q(w, "FULL.DSK", e), lambda: run(["rm", "-r", "CP"], cwd=w),
                     lambda: shutil.copy(os.path.join(w, "FULL0.DSK"), os.path.join(w, "FULL.DSK")),
                     lambda: (shutil.rmtree(os.path.join(w, "CP"), True),
                              subprocess.run(["cp", "-r", "HOST", "CP"], cwd=w, check=True)))
    shutil.copy(os.path.join(w, "FULL0.DSK"), os.path.join(w, "FULL.DSK"))
    row("E [*,*]*.*;*, 1700 files", "rm -r", t, f, peak_kib([QUILLON], session("FULL.DSK", e), w))
    shutil.rmtree(host, True)
    shutil.rmtree(os.path.join(w, "OUT"), True)


def restore_rows(w, rng):
    """R/B of N files into one directory: the cost per file must stay flat."""
    per = {}
    fresh_volume(w, "RB0.DSK", 65536, "12000", ["[2,2]"])
    for n in (100, 1000, 5000, 10000):
        host = f"H{n}"
        binary_tree(os.path.join(w, host), n, rng, most=512)
        rb = [f"R/B {host}\\*.* [2,2]"]
        empty_volume = lambda: shutil.copy(os.path.join(w, "RB0.DSK"), os.path.join(w, "RB.DSK"))
        t, f = alternate(lambda: q(w, "RB.DSK", rb), lambda: run(["cp", "-r", host, "CP"], cwd=w),
                         empty_volume, lambda: shutil.rmtree(os.path.join(w, "CP"), True))
        empty_volume()
        empty = statistics.median(q(w, "RB.DSK", []) for _ in range(RUNS))
        peak = peak_kib([QUILLON], session("RB.DSK", rb), w)
        per[n] = (t - empty) / n
        row(f"R/B, {n} files in one directory", "cp -r", t, f, peak)
        if n == 5000:
            empty_volume()
            c = syscalls([QUILLON], session("RB.DSK", rb), w, ["pread64", "pwrite64"])
            if c:
                print(f"  R/B of 5000: {c['pread64'] / n:.2f} block reads and {c['pwrite64'] / n:.2f} "
                      "block writes per file")
        shutil.rmtree(os.path.join(w, host), True)
    os.remove(os.path.join(w, "RB.DSK"))
    os.remove(os.path.join(w, "RB0.DSK"))
    print("  R/B per file, net of a session that only connects (us): " + ", ".join(f"{n}: {p * 1e6:.1f}" for n, p in per.items()) +
          f"; 10000 against 100: {per[10000] / per[100]:.2f}")


def size_rows(w, rng):
    """The same 2000 files on 4096 and on 1,044,480 blocks: the larger volume
    may cost at most 1.2 times as much."""
    binary_tree(os.path.join(w, "SZ"), 2000, rng, most=512)
    cmds = (("R/B", ["R/B SZ\\*.* [2,2]"]), ("D", ["D [2,2] NUL"]), ("C/B", ["C/B [2,2]*.* OUT"]),
            ("E", ["E [2,2]*.*;*", "G"]))
    times, instr = {}, {}
    for blocks in (4096, BIG):
        img = f"S{blocks}.DSK"
        fresh_volume(w, "EMPTY.DSK", blocks, "2043", ["[2,2]"])
        copy = lambda src: subprocess.run(["cp", "--sparse=always", src, img], cwd=w, check=True)
        copy("EMPTY.DSK")
        empty = [q(w, img, []) for _ in range(RUNS)]
        keep = os.path.join(w, "KEEP.DSK")
        for name, lines in cmds:
            prep = {"R/B": lambda: copy("EMPTY.DSK"),
                    "C/B": lambda: clean_dir(os.path.join(w, "OUT")),
                    "E": lambda: copy(keep)}.get(name)
            ts = []
            for _ in range(RUNS):
                if prep:
                    prep()
                ts.append(q(w, img, lines))
            times[(blocks, name)] = (statistics.median(ts) - statistics.median(empty)) / 2000
            if VALGRIND:
                if prep:
                    prep()
                instr[(blocks, name)] = (instructions(w, img, lines) - instructions(w, img, [])) / 2000
            if name == "R/B":
                subprocess.run(["cp", "--sparse=always", img, keep], cwd=w, check=True)
        for x in (img, keep, "EMPTY.DSK"):
            os.remove(os.path.join(w, x))
    print("  2000 files in one directory, us per file net of connecting, 4096 / 1044480 blocks: " +
          ", ".join(f"{n} {times[(4096, n)] * 1e6:.1f} / {times[(BIG, n)] * 1e6:.1f} "
                    f"({times[(BIG, n)] / times[(4096, n)]:.2f})" for n, _ in cmds))
    if instr:
        print("  the same in instructions per file (callgrind), 4096 / 1044480 blocks: " +
              ", ".join(f"{n} {instr[(4096, n)] / 1e3:.1f}k / {instr[(BIG, n)] / 1e3:.1f}k "
                        f"({instr[(BIG, n)] / instr[(4096, n)]:.2f})" for n, _ in cmds))
    shutil.rmtree(os.path.join(w, "SZ"), True)
    shutil.rmtree(os.path.join(w, "OUT"), True)


def main():
    rng = random.Random(1992)
    w = tempfile.mkdtemp(prefix="quillon-goal-")
    print(f"median of {RUNS} alternated runs; {os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}")
    print("ratio: of the wall-clock medians; cpu: of the medians of user + system time")
    print(f"{'command':<34} {'ms':>9} {'floor':<18} {'ms':>9} {'ratio':>6} {'cpu':>6} {'peak KiB':>9}")
    try:
        full_rows(w, rng)
        restore_rows(w, rng)
        size_rows(w, rng)
        text_rows(w, rng)
        volume_rows(w)
    finally:
        shutil.rmtree(w, ignore_errors=True)


if __name__ == "__main__":
    main()
