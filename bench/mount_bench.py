#!/usr/bin/env python3
"""The file-system mount against the host doing the same work.

Usage: mount_bench.py PATH_TO_QUILLON [RUNS]

1. Ready: the time from starting `quillon -i IMAGE --mount DIR` until DIR is
   a mount point, on a volume of 1,044,480 blocks (a sparse image, freshly
   initialised).
2. `ls -lR` of the RSX-11M-PLUS disk (../shared/fixtures/rsx, skipped when
   absent), each run on a fresh mount, against `ls -lR` of its tree copy on
   the host (made by `cp -r` from the mount).
3. Reading a 256 MiB file of the large volume with `cat`, on a fresh mount,
   against `cat` of the same file on the host (both in the page cache).
4. The mount's peak memory (VmHWM) after all of it on one mount, and on a
   volume of 24,000 files in four directories after `ls -lR` twice, `cat`
   of every file and `getfattr` of every name.

Each figure is the median of RUNS runs.  Skips with the reason when this
machine cannot mount through FUSE.
"""
import gzip
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

QUILLON = os.path.abspath(sys.argv[1])
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_DISK = os.path.join(HERE, "..", "..", "shared", "fixtures", "rsx", "rsx11mp46-rl02pg.rl02.gz")
LARGE_BLOCKS = 1044480
BIG_FILE = 256 << 20


def why_no_fuse():
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        return "/dev/fuse cannot be opened"
    if shutil.which("fusermount3") is None:
        return "fusermount3 is missing"
    return ""


def is_mount_point(d):
    try:
        return os.stat(d).st_dev != os.stat(os.path.join(d, "..")).st_dev
    except OSError:
        return False


class Mount:
    """quillon --mount as a child; the time it took to be ready."""

    def __init__(self, image, folder, *options):
        os.makedirs(folder, exist_ok=True)
        self.folder = folder
        start = time.perf_counter()
        self.proc = subprocess.Popen([QUILLON, "-i", image, "--mount", folder, *options])
        while not is_mount_point(folder):
            if self.proc.poll() is not None or time.perf_counter() - start > 10:
                raise RuntimeError("the mount did not come")
            time.sleep(0.0005)
        self.ready = time.perf_counter() - start

    def peak_kib(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def close(self):
        subprocess.run(["fusermount3", "-u", self.folder], check=True)
        if self.proc.wait(timeout=10) != 0:
            raise RuntimeError("the mount ended with a failure")


def timed(argv):
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def quillon(cwd, image, lines):
    script = "".join(l + "\n" for l in lines)
    subprocess.run([QUILLON, "-y", "-i", image], input=script.encode(), cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL)


def large_volume(work):
    """The largest volume, with a 256 MiB file in [2,2]; returns image and host file."""
    image = os.path.join(work, "large.dsk")
    with open(image, "wb") as f:
        f.truncate(LARGE_BLOCKS * 512)
    quillon(work, image, ["I"])
    host = os.path.join(work, "BIG.BIN")
    with open(host, "wb") as f:
        f.write(os.urandom(BIG_FILE))
    quillon(work, image, ["U [2,2]", "R/B BIG.BIN [2,2]"])
    return image, host


def many_files(work):
    """The largest volume with 6000 files of 100 bytes in each of four directories."""
    image = os.path.join(work, "many.dsk")
    with open(image, "wb") as f:
        f.truncate(LARGE_BLOCKS * 512)
    quillon(work, image, ["I"])
    host = os.path.join(work, "MANY")
    os.makedirs(host)
    for i in range(6000):
        with open(os.path.join(host, f"F{i:05d}.BIN"), "wb") as f:
            f.write(os.urandom(100))
    dirs = ["[2,2]", "[2,3]", "[2,4]", "[2,5]"]
    quillon(work, image, [f"U {d}" for d in dirs] + [f"R/B MANY\\*.* {d}" for d in dirs])
    return image


def median(values):
    return statistics.median(values)


def main():
    why = why_no_fuse()
    if why:
        print(f"mount benchmark skipped: {why}")
        return
    work = tempfile.mkdtemp(prefix="quillon-mount-bench-")
    try:
        mnt = os.path.join(work, "mnt")
        image, host = large_volume(work)
        ready = []
        for _ in range(RUNS):
            m = Mount(image, mnt)
            ready.append(m.ready)
            m.close()
        print(f"Ready on {LARGE_BLOCKS} blocks: {median(ready) * 1000:.1f} ms (target 200 ms)")

        first_cat, again_cat, host_cat = [], [], []
        big = os.path.join(mnt, "002002", "BIG.BIN")
        for _ in range(RUNS):
            m = Mount(image, mnt)
            first_cat.append(timed(["cat", big]))
            again_cat.append(timed(["cat", big]))
            m.close()
            host_cat.append(timed(["cat", host]))
        mb = BIG_FILE / (1 << 20)
        rate_h = mb / median(host_cat)
        rate_1, rate_2 = mb / median(first_cat), mb / median(again_cat)
        print(f"cat of a 256 MiB file: host {rate_h:.0f} MiB/s; mount, first {rate_1:.0f} MiB/s "
              f"(ratio {rate_1 / rate_h:.2f}), again {rate_2:.0f} MiB/s (ratio {rate_2 / rate_h:.2f}) "
              f"(target at least 0.5)")

        m = Mount(many_files(work), mnt)
        timed(["ls", "-lR", mnt])
        time.sleep(1.1)  # past the kernel's time for names: asked again
        timed(["ls", "-lR", mnt])
        timed(["find", mnt, "-type", "f", "-exec", "cat", "{}", "+"])
        if shutil.which("getfattr"):
            timed(["getfattr", "-R", "-d", mnt])
        print(f"Peak memory with 24,000 files: {m.peak_kib() / 1024:.1f} MiB (target under 8 MiB)")
        m.close()

        if not os.path.exists(SYSTEM_DISK):
            print("ls -lR skipped: the RSX system disk is not present")
            return
        disk = os.path.join(work, "rl02.dsk")
        with gzip.open(SYSTEM_DISK) as src, open(disk, "wb") as dst:
            shutil.copyfileobj(src, dst)
        tree = os.path.join(work, "tree")
        m = Mount(disk, mnt)
        subprocess.run(["cp", "-r", "--preserve=mode,timestamps", mnt + "/.", tree], check=True)
        m.close()
        first_ls, again_ls, host_ls = [], [], []
        for _ in range(RUNS):
            m = Mount(disk, mnt)
            first_ls.append(timed(["ls", "-lR", mnt]))
            again_ls.append(timed(["ls", "-lR", mnt]))
            m.close()
            host_ls.append(timed(["ls", "-lR", tree]))
        host = median(host_ls)
        print(f"ls -lR of the RSX-11M-PLUS disk: tree copy {host * 1000:.1f} ms; mount, first "
              f"{median(first_ls) * 1000:.1f} ms (ratio {median(first_ls) / host:.2f}), again "
              f"{median(again_ls) * 1000:.1f} ms (ratio {median(again_ls) / host:.2f}) "
              f"(target at most 1.2)")

        m = Mount(disk, mnt)
        timed(["ls", "-lR", mnt])
        timed(["find", mnt, "-type", "f", "-exec", "cat", "{}", "+"])
        if shutil.which("getfattr"):
            timed(["getfattr", "-R", "-d", mnt])
        peak = m.peak_kib()
        m.close()
        m = Mount(image, mnt)
        timed(["cat", os.path.join(mnt, "002002", "BIG.BIN")])
        peak = max(peak, m.peak_kib())
        m.close()
        print(f"Peak memory of the mount: {peak / 1024:.1f} MiB (target under 8 MiB)")
    finally:
        for d in (os.path.join(work, "mnt"),):
            if is_mount_point(d):
                subprocess.run(["fusermount3", "-u", d])
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
