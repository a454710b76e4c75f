#!/usr/bin/env python3
"""Times every command of the program on a full volume against the floor of
the same work measured in the same run.

Usage: bench.py PATH_TO_QUILLON [RUNS]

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


def make_volume(cwd, image, headers=MAX_HEADERS):
    with open(os.path.join(cwd, image), "wb") as f:
        f.truncate(BLOCKS * 512)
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
        t, rss = median_time(lambda: quillon(work, image, lines), prepare=prepare)
        rows.append((name, t, floor_name, floor[0], rss))
    # R/B of the whole host tree back into a fresh volume.
    rb_lines = [f"R/B HOST\\{d}\\*.* {dirs[d]}" for d in layout] + [f"R HOST\\TEXT\\*.* {dirs['TEXT']}"]
    t, rss = median_time(lambda: quillon(work, restore_img, rb_lines), prepare=fresh_volume)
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


def bench_sizes(work, rng):
    """R/B of 2000 files, D, F and E of them on volumes of 4096, 20480 and
    1044480 blocks (sparse image files), each made by I with the 2043 headers
    the smallest takes; the cost of each command against the smallest's."""
    host = os.path.join(work, "SIZES")
    os.makedirs(os.path.join(host, "T"))
    for i in range(2000):  # small enough for the 4096-block volume
        with open(os.path.join(host, "T", f"F{i:05d}.BIN"), "wb") as f:
            f.write(rng.randbytes(0 if rng.random() < 0.4 else rng.randint(1, 512)))
    cp_floor = median_time(floor_cp(os.path.join(host, "T"), os.path.join(work, "CPSIZES")))
    sizes = (4096, 20480, 1044480)
    results = {}
    for blocks in sizes:
        image = f"Z{blocks}.DSK"

        def fresh():
            with open(os.path.join(work, image), "wb") as f:
                f.truncate(0)
                f.truncate(blocks * 512)
            quillon(work, image, [f"I {MAX_HEADERS}", "Y"])
            quillon(work, image, ["U [2,2]"])

        rb = median_time(lambda: quillon(work, image, ["R/B SIZES\\T\\*.* [2,2]"]), prepare=fresh)
        d = median_time(lambda: quillon(work, image, ["D [2,2]*.*;* NUL"]))
        fr = median_time(lambda: quillon(work, image, ["F"]))
        filled = os.path.join(work, f"FILLED{blocks}.DSK")
        shutil.copy(os.path.join(work, image), filled)
        e = median_time(lambda: quillon(work, image, ["E [2,2]*.*;*", "G"]),
                        prepare=lambda: shutil.copy(filled, os.path.join(work, image)))
        os.remove(filled)
        results[blocks] = {"R/B": rb, "D": d, "F": fr, "E (G)": e}
        os.remove(os.path.join(work, image))
    print(f"Volume sizes: 2000 binary files (0 to 512 bytes) in one directory; median of {RUNS} runs")
    print(f"cp -r of the same tree: {cp_floor[0] * 1000:.2f} ms")
    print(f"{'command':<8} " + " ".join(f"{b:>9} ms" for b in sizes) + f" {'largest/4096':>13} {'peak KiB':>9}")
    for cmd in ("R/B", "D", "F", "E (G)"):
        times = [results[b][cmd][0] for b in sizes]
        peak = max(results[b][cmd][1] for b in sizes)
        print(f"{cmd:<8} " + " ".join(f"{t * 1000:>12.2f}" for t in times) + f" {times[-1] / times[0]:>13.2f} {peak:>9}")
    print(f"R/B on the largest against cp -r: {results[sizes[-1]]['R/B'][0] / cp_floor[0]:.2f}")


if __name__ == "__main__":
    main()
