#!/usr/bin/env python3
"""Times every command of the program on a full volume against the floor of
the same work measured in the same run.

Usage: bench.py PATH_TO_QUILLON [RUNS] [sizes]   (sizes: only step 5)

1. Builds a 4096-block image with the largest number of headers that
   initialisation accepts and fills it through R/B with about 1700 binary
   files of mixed sizes in three directories (one of them holding over 1000
   files), plus 300 text files restored with R.
2. Times each command (median of RUNS runs, each in a fresh process) and the
   floor of the same work: `cp -r` of an equal host tree, `cat` of the image,
   and a process that does nothing.
3. Repeats D (every version, and the highest-version rule), C/B and R/B
   with 100, 500, 1000 and 2000 files in one directory and prints the cost
   per file.
4. Reports the peak memory (maximum resident set) of each command.
5. Makes volumes of 4096, 20480, 1,044,480 and 2^24 blocks (sparse image files,
   the same header count on each), restores the same 2000 files with R/B into
   one directory of each, and times R/B, D, C/B, F and E of the 2000 files:
   the cost per file, the ratio of the largest volume to the 4096-block one,
   `cp -r` of the same host tree, and each command's peak memory; with
   valgrind at hand, also each command's instruction count (callgrind), which
   other work on the machine does not disturb.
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
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
BLOCKS = 4096
MAX_HEADERS = (BLOCKS - 10) // 2


def run_rusage(argv, stdin_text="", cwd=None):
    """Runs argv with stdin_text; returns (seconds, the child's peak RSS in KiB)."""
    start = time.perf_counter()
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(w)
        os.dup2(r, 0)
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        if cwd:
            os.chdir(cwd)
        os.execv(argv[0], argv)
    os.close(r)
    os.write(w, stdin_text.encode())
    os.close(w)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        raise SystemExit(f"{argv} failed with status {status}")
    return elapsed, usage.ru_maxrss


TIME = "/usr/bin/time"


def peak_rss(argv, stdin_text="", cwd=None):
    """The peak resident set of argv in KiB, through GNU time: a child forked
    from this process would report this process's own resident set, which
    the kernel carries over the exec.  None when GNU time is missing."""
    if not os.path.exists(TIME):
        return None
    with tempfile.NamedTemporaryFile("r") as out:
        subprocess.run([TIME, "-f", "%M", "-o", out.name] + argv, input=stdin_text.encode(),
                       cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(out.read().split()[-1])


def quillon_rss(cwd, image, lines):
    script = "V " + image + "\n" + "".join(l + "\n" for l in lines)
    return peak_rss([QUILLON], script, cwd)


VALGRIND = shutil.which("valgrind")


def quillon_instructions(cwd, image, lines):
    """User-space instructions of one session, counted by callgrind."""
    script = "V " + image + "\n" + "".join(l + "\n" for l in lines)
    r = subprocess.run([VALGRIND, "--tool=callgrind", "--callgrind-out-file=/dev/null", QUILLON],
                       input=script.encode(), cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    for line in r.stderr.decode(errors="replace").splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1])
    raise SystemExit(f"callgrind gave no count for {lines}")


def quillon(cwd, image, lines):
    """Runs a session: connect the image, then the given lines."""
    script = "V " + image + "\n" + "".join(l + "\n" for l in lines)
    return run_rusage([QUILLON], script, cwd)


def median_time(fn, runs=RUNS, prepare=None):
    times, peak = [], 0
    for _ in range(runs):
        if prepare:
            prepare()
        t, rss = fn()
        times.append(t)
        peak = max(peak, rss)
    return statistics.median(times), peak


def make_volume(cwd, image, headers=MAX_HEADERS, blocks=BLOCKS):
    with open(os.path.join(cwd, image), "wb") as f:
        f.truncate(blocks * 512)
    quillon(cwd, image, [f"I {headers}", "Y"])


def write_tree(root, layout, rng):
    """layout: {dir: count}; binary files of mixed sizes."""
    for d, count in layout.items():
        os.makedirs(os.path.join(root, d), exist_ok=True)
        for i in range(count):
            r = rng.random()
            size = 0 if r < 0.25 else rng.randint(1, 512) if r < 0.85 else rng.randint(513, 1024)
            with open(os.path.join(root, d, f"F{i:05d}.BIN"), "wb") as f:
                f.write(rng.randbytes(size))


def write_text_tree(root, count, rng):
    os.makedirs(root, exist_ok=True)
    for i in range(count):
        lines = [("x" * rng.randint(0, 60)) for _ in range(rng.randint(1, 8))]
        with open(os.path.join(root, f"T{i:05d}.TXT"), "wb") as f:
            f.write(b"".join(l.encode() + b"\r\n" for l in lines))


def floor_process():
    return run_rusage(["/bin/true"])


def floor_cat(path):
    return lambda: run_rusage(["/bin/sh", "-c", f"cat '{path}' > /dev/null"])


def floor_cp(src, dst):
    def fn():
        shutil.rmtree(dst, ignore_errors=True)
        return run_rusage(["/bin/cp", "-r", src, dst])
    return fn


def main():
    rng = random.Random(1992)
    work = tempfile.mkdtemp(prefix="quillon-bench-")
    try:
        if "sizes" not in sys.argv[3:]:
            bench_full(work, rng)
            bench_scaling(work, rng)
        bench_sizes(work, rng)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def bench_full(work, rng):
    host = os.path.join(work, "HOST")
    layout = {"BIG": 1100, "MID": 400, "SMALL": 200}
    write_tree(host, layout, rng)
    write_text_tree(os.path.join(host, "TEXT"), 300, rng)
    image = "FULL.DSK"
    make_volume(work, image)
    dirs = {"BIG": "[1,1]", "MID": "[1,2]", "SMALL": "[1,3]", "TEXT": "[1,4]"}
    quillon(work, image, [f"U {d}" for d in dirs.values()])
    for d in layout:
        quillon(work, image, [f"R/B HOST\\{d}\\*.* {dirs[d]}"])
    quillon(work, image, [f"R HOST\\TEXT\\*.* {dirs['TEXT']}"])
    pristine = os.path.join(work, "PRISTINE.DSK")
    shutil.copy(os.path.join(work, image), pristine)
    image_path = os.path.join(work, image)
    out = os.path.join(work, "OUT")
    restore_img = "RESTORE.DSK"

    def reset_out():
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)

    def reset_image():
        shutil.copy(pristine, image_path)

    def fresh_volume():
        make_volume(work, restore_img)
        quillon(work, restore_img, [f"U {d}" for d in dirs.values()])

    rows = []
    proc_floor = median_time(floor_process)
    cat_floor = median_time(floor_cat(image_path))
    cp_floor = median_time(floor_cp(host, os.path.join(work, "CPBIN")))
    cp_text_floor = median_time(floor_cp(os.path.join(host, "TEXT"), os.path.join(work, "CPTXT")))
    cmds = [
        ("F", ["F"], None, cat_floor, "cat image"),
        ("D [*,*]*.*;*", ["D [*,*]*.*;* NUL"], None, cat_floor, "cat image"),
        ("D [*,*]", ["D [*,*] NUL"], None, cat_floor, "cat image"),
        ("C/B [*,*]*.*", ["C/B [*,*]*.* OUT"], reset_out, cp_floor, "cp -r tree"),
        ("C [1,4]*.*", ["C [1,4]*.* OUT"], reset_out, cp_text_floor, "cp -r text"),
        ("E [*,*]*.*;* (G)", ["E [*,*]*.*;*", "G"], reset_image, cat_floor, "cat image"),
        ("C/D", ["C/D OUT\\COPY.DSK"], reset_out, cat_floor, "cat image"),
        ("R/D", ["R/D PRISTINE.DSK", "Y"], None, cat_floor, "cat image"),
    ]
    for name, lines, prepare, floor, floor_name in cmds:
        t, _ = median_time(lambda: quillon(work, image, lines), prepare=prepare)
        if prepare:
            prepare()
        rss = quillon_rss(work, image, lines)
        rows.append((name, t, floor_name, floor[0], rss))
    # R/B of the whole host tree back into a fresh volume.
    rb_lines = [f"R/B HOST\\{d}\\*.* {dirs[d]}" for d in layout] + [f"R HOST\\TEXT\\*.* {dirs['TEXT']}"]
    t, _ = median_time(lambda: quillon(work, restore_img, rb_lines), prepare=fresh_volume)
    fresh_volume()
    rss = quillon_rss(work, restore_img, rb_lines)
    rows.append(("R/B + R tree", t, "cp -r tree", cp_floor[0], rss))
    reset_image()

    print(f"Full volume: {BLOCKS} blocks, {MAX_HEADERS} headers, "
          f"{sum(layout.values())} binary + 300 text files; median of {RUNS} runs; "
          f"{os.cpu_count()} cores")
    print(f"process start floor: {proc_floor[0] * 1000:.2f} ms")
    print(f"{'command':<20} {'median ms':>10} {'floor':<12} {'floor ms':>9} {'ratio':>7} {'peak KiB':>9}")
    for name, t, floor_name, f, rss in rows:
        print(f"{name:<20} {t * 1000:>10.2f} {floor_name:<12} {f * 1000:>9.2f} {t / f:>7.2f} {rss:>9}")
    print()


def bench_scaling(work, rng):
    print("Scaling: N empty files in one directory; cost per file in ms (median of runs)")
    print(f"{'N':>6} {'D ;* ms/file':>13} {'D ms/file':>10} {'C/B ms/file':>12} {'R/B ms/file':>12}")
    for n in (100, 500, 1000, 2000):
        host = os.path.join(work, f"S{n}")
        os.makedirs(host, exist_ok=True)
        for i in range(n):
            open(os.path.join(host, f"F{i:05d}.BIN"), "wb").close()
        image = f"S{n}.DSK"

        def fresh():
            make_volume(work, image)
            quillon(work, image, ["U [2,2]"])

        t_rb, _ = median_time(lambda: quillon(work, image, [f"R/B S{n}\\*.* [2,2]"]), prepare=fresh)
        t_d, _ = median_time(lambda: quillon(work, image, ["D [2,2]*.*;* NUL"]))
        t_dh, _ = median_time(lambda: quillon(work, image, ["D [2,2] NUL"]))
        out = os.path.join(work, "SOUT")

        def reset_out():
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)

        t_cb, _ = median_time(lambda: quillon(work, image, ["C/B [2,2]*.* SOUT"]), prepare=reset_out)
        print(f"{n:>6} {t_d / n * 1000:>13.4f} {t_dh / n * 1000:>10.4f} {t_cb / n * 1000:>12.4f} "
              f"{t_rb / n * 1000:>12.4f}")


SIZES = (4096, 20480, 1044480, 16777216)
SIZE_FILES = 2000


def bench_sizes(work, rng):
    """The same 2000 files on volumes of every size: the cost per file must
    not grow with the volume."""
    host = os.path.join(work, "SIZES")
    os.makedirs(host)
    # At most one block each, so that 2000 of them and their headers fit 4096
    # blocks.
    for i in range(SIZE_FILES):
        size = 0 if rng.random() < 0.25 else rng.randint(1, 512)
        with open(os.path.join(host, f"F{i:05d}.BIN"), "wb") as f:
            f.write(rng.randbytes(size))
    out = os.path.join(work, "SZOUT")

    def reset_out():
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)

    restore = [f"R/B SIZES\\*.* [2,2]"]
    cmds = [
        ("R/B", restore),
        ("D", ["D [2,2] NUL"]),
        ("D ;*", ["D [2,2]*.*;* NUL"]),
        ("C/B", ["C/B [2,2]*.* SZOUT"]),
        ("F", ["F"]),
        ("E (G)", ["E [2,2]*.*;*", "G"]),
    ]
    results = {}  # (size, name) -> (median s, peak KiB)
    counts = {}  # (size, name) -> user-space instructions, when valgrind is there
    empty = {}
    for blocks in SIZES:
        image = f"L{blocks}.DSK"
        path = os.path.join(work, image)
        full = os.path.join(work, f"L{blocks}.FULL")

        def fresh():
            make_volume(work, image, MAX_HEADERS, blocks)
            quillon(work, image, ["U [2,2]"])

        def refill():
            subprocess.run(["cp", "--sparse=always", full, path], check=True)

        fresh()
        empty[blocks] = median_time(lambda: quillon(work, image, []))
        if VALGRIND:
            counts[(blocks, "(V only)")] = quillon_instructions(work, image, [])
        for name, lines in cmds:
            prepare = {"R/B": fresh, "C/B": reset_out, "E (G)": refill}.get(name)
            t, _ = median_time(lambda: quillon(work, image, lines), prepare=prepare)
            if prepare:
                prepare()
            rss = quillon_rss(work, image, lines)
            results[(blocks, name)] = (t, rss)
            if VALGRIND:
                if prepare:
                    prepare()
                counts[(blocks, name)] = quillon_instructions(work, image, lines)
            if name == "R/B":
                subprocess.run(["cp", "--sparse=always", path, full], check=True)
            if name == "E (G)":
                refill()
        os.remove(path)
        os.remove(full)
    cp = median_time(floor_cp(host, os.path.join(work, "SZCP")))
    cp_rss = peak_rss(["/bin/cp", "-r", host, os.path.join(work, "SZCP2")])

    print(f"Volume sizes: {SIZE_FILES} files of 0 to 512 bytes in one directory, "
          f"{MAX_HEADERS} headers; median of {RUNS} runs")
    print("ms: the median time of the command's session; us/file: (that - a session that only "
          "connects the volume) / files; F: whole sessions")
    head = f"{'command':<8}" + "".join(f" {b:>8} ms {'us/file':>8}" for b in SIZES)
    print(head + f" {'largest/4096':>12} {'peak KiB':>9}")
    print(f"{'(V only)':<8}" + "".join(f" {empty[b][0] * 1000:>11.2f} {'':>8}" for b in SIZES))
    # F does the same work whatever the files: its row compares whole sessions.
    for name, _ in cmds:
        row = f"{name:<8}"
        per = []
        for b in SIZES:
            t, _ = results[(b, name)]
            per.append(t if name == "F" else (t - empty[b][0]) / SIZE_FILES)
            row += f" {t * 1000:>11.2f} " + (f"{'-':>8}" if name == "F" else f"{per[-1] * 1e6:>8.1f}")
        peak = max(results[(b, name)][1] or 0 for b in SIZES)
        print(row + f" {per[-1] / per[0]:>12.2f} {peak:>9}")
    if counts:
        print("Instructions (callgrind, one run; repeatable where timings are not): "
              "millions per session, and per file net of the session that only connects")
        print(f"{'command':<8}" + "".join(f" {b:>8} M {'k/file':>8}" for b in SIZES) +
              f" {'largest/4096':>12}")
        base = {b: counts[(b, "(V only)")] for b in SIZES}
        print(f"{'(V only)':<8}" + "".join(f" {base[b] / 1e6:>10.2f} {'':>8}" for b in SIZES))
        for name, _ in cmds:
            whole = name == "F"
            per = [counts[(b, name)] if whole else (counts[(b, name)] - base[b]) / SIZE_FILES
                   for b in SIZES]
            print(f"{name:<8}" + "".join(f" {counts[(b, name)] / 1e6:>10.2f} " +
                                         (f"{'-':>8}" if whole else f"{p / 1e3:>8.2f}")
                                         for b, p in zip(SIZES, per)) +
                  f" {per[-1] / per[0]:>12.2f}")
    rb = [results[(b, "R/B")][0] for b in SIZES]
    print(f"cp -r of the same tree: {cp[0] * 1000:.2f} ms (peak {cp_rss} KiB); "
          "R/B / cp -r: " + ", ".join(f"{t / cp[0]:.2f}" for t in rb))


if __name__ == "__main__":
    main()
