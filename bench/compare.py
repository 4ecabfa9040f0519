#!/usr/bin/env python3
"""Whole runs of zelbanik against the GNU tools that do the same job.

Builds a Release binary, makes a random file, and times each conversion of
it against its peer, alternating runs and taking medians. Then the same on a
pseudo-terminal against a program that only writes the progress lines, and
the peak memory. Prints one row per case: ours, peer, ratio.
"""

import hashlib
import os
import pty
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
RUNS = int(os.environ.get("BENCH_RUNS", "7"))
SIZE = int(os.environ.get("BENCH_MIB", "32")) * 1024 * 1024


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DZELBANIK_BENCHMARKS=ON", "-DZELBANIK_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--parallel"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(BUILD, "zelbanik")


def timed(argv, stdin_path, stdout_path, remove):
    """Wall time and peak memory of one run, with no controlling terminal."""
    for path in remove:
        if os.path.exists(path):
            os.remove(path)
    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdin=stdin, stdout=stdout, start_new_session=True)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv[0]} failed with status {status}")
    return elapsed, usage.ru_maxrss


def ours_argv(program, work, menu, source, target):
    answers = os.path.join(work, f"answers-{menu}")
    with open(answers, "w") as f:
        f.write(f"{menu} 1 {source} {target} 0 7\n")
    return [program], answers


def compare(name, program, work, menu, source, peer_argv, peer_source, same_format=True):
    ours_out = os.path.join(work, "ours.out")
    peer_out = os.path.join(work, "peer.out")
    argv, answers = ours_argv(program, work, menu, source, ours_out)
    ours, peers = [], []
    for _ in range(RUNS):
        ours.append(timed(argv, answers, os.devnull, [ours_out])[0])
        if peer_argv:
            peers.append(timed(peer_argv + [peer_source], os.devnull, peer_out, [peer_out])[0])
    ours_median = statistics.median(ours)
    if peer_argv:
        same = not same_format or digest(ours_out) == digest(peer_out)
        peer_median = statistics.median(peers)
        print(f"{name:<34} {ours_median * 1000:9.1f} ms {peer_median * 1000:9.1f} ms {ours_median / peer_median:7.2f}"
              f"   {' '.join(peer_argv)}{'' if same else '  (OUTPUTS DIFFER)'}")
    else:
        print(f"{name:<34} {ours_median * 1000:9.1f} ms {'-':>12} {'-':>7}   (no peer)")
    return ours_median


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def on_terminal(argv, stdin_data=None):
    """Wall time of a run whose standard output is a pseudo-terminal read
    as fast as possible; no controlling terminal, so no key waits."""
    master, slave = pty.openpty()
    import termios
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    received = [0]

    def drain():
        while True:
            try:
                chunk = os.read(master, 1 << 16)
            except OSError:
                return
            if not chunk:
                return
            received[0] += len(chunk)

    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    stdin = subprocess.PIPE if stdin_data is not None else subprocess.DEVNULL
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdin=stdin, stdout=slave, stderr=slave, start_new_session=True)
    if stdin_data is not None:
        child.stdin.write(stdin_data)
        child.stdin.close()
    child.wait()
    elapsed = time.perf_counter() - start
    os.close(slave)
    reader.join(timeout=5)
    os.close(master)
    return elapsed, received[0]


def main():
    program = build()
    work = tempfile.mkdtemp(prefix="zelbanik-bench-")
    try:
        source = os.path.join(work, "random.bin")
        with open(source, "wb") as f:
            f.write(os.urandom(SIZE))
        texts = {}
        for menu, ext in (("1", "b2"), ("3", "hex"), ("5", "oct")):
            texts[ext] = os.path.join(work, "random." + ext)
            argv, answers = ours_argv(program, work, menu, source, texts[ext])
            timed(argv, answers, os.devnull, [texts[ext]])
        basenc = shutil.which("basenc")
        od = shutil.which("od")
        print(f"machine: {os.cpu_count()} cores; file: {SIZE // (1024 * 1024)} MiB random; "
              f"median of {RUNS} alternating runs, output to a file, console to /dev/null")
        print(f"{'case':<34} {'ours':>12} {'peer':>12} {'ratio':>7}   peer")
        b16 = [basenc, "--base16", "-w0"] if basenc else None
        b2 = [basenc, "--base2msbf", "-w0"] if basenc else None
        compare("3 bytes to hexadecimal", program, work, "3", source, b16, source)
        compare("4 hexadecimal to bytes", program, work, "4", texts["hex"],
                [basenc, "-d", "--base16"] if basenc else None, texts["hex"])
        compare("1 bytes to binary", program, work, "1", source, b2, source)
        compare("2 binary to bytes", program, work, "2", texts["b2"],
                [basenc, "-d", "--base2msbf"] if basenc else None, texts["b2"])
        compare("5 bytes to octal", program, work, "5", source, [od, "-An", "-v", "-to1"] if od else None, source,
                same_format=False)
        compare("6 octal to bytes", program, work, "6", texts["oct"], None, None)

        # The console output to a file holds exactly one progress line per byte.
        console = os.path.join(work, "console.txt")
        argv, answers = ours_argv(program, work, "3", source, os.path.join(work, "ours.out"))
        timed(argv, answers, console, [])
        lines = 0
        with open(console, "rb") as f:
            for chunk in iter(lambda: f.read(1 << 20), b""):
                lines += chunk.count(b"\r")
        print(f"progress lines written to a file: {lines} for {SIZE} bytes"
              f" ({'all there' if lines == SIZE else 'MISSING LINES'})")

        # On a terminal, against the progress lines alone.
        small = os.path.join(work, "small.bin")
        with open(small, "wb") as f:
            f.write(os.urandom(1024 * 1024))
        writer = os.path.join(BUILD, "bench", "progress_writer")
        ours_t, peer_t = [], []
        for _ in range(max(3, RUNS // 2)):
            t, _ = on_terminal([program], f"3 1 {small} {os.path.join(work, 'small.hex')} 0 7\n".encode())
            ours_t.append(t)
            t, _ = on_terminal([writer, str(1024 * 1024)])
            peer_t.append(t)
        o, p = statistics.median(ours_t), statistics.median(peer_t)
        print(f"{'terminal: 1 MiB to hexadecimal':<34} {o * 1000:9.1f} ms {p * 1000:9.1f} ms {o / p:7.2f}"
              f"   progress lines alone, one write each (goal <= 1.3)")

        # Peak memory does not grow with the file. GNU time reports the
        # program's own peak; a child's rusage would include this script's.
        gnu_time = shutil.which("time") or "/usr/bin/time"
        if os.path.exists(gnu_time):
            for path, label in ((small, "1 MiB"), (source, f"{SIZE // (1024 * 1024)} MiB")):
                for menu, what in (("1", "to binary"), ("2", "binary back")):
                    source_file = path if menu == "1" else os.path.join(work, "mem.b2")
                    argv, answers = ours_argv(program, work, menu, source_file,
                                              os.path.join(work, "mem.b2" if menu == "1" else "mem.back"))
                    report = os.path.join(work, "time.txt")
                    with open(answers, "rb") as stdin:
                        subprocess.run([gnu_time, "-f", "%M", "-o", report] + argv, stdin=stdin,
                                       stdout=subprocess.DEVNULL, start_new_session=True, check=True)
                    with open(report) as f:
                        kib = int(f.read().split()[-1])
                    print(f"peak memory, {label} {what}: {kib / 1024:.1f} MiB (goal <= 16 MiB)")
        else:
            print("peak memory: GNU time is not installed (apt-get install time)")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("\ncodec micro-benchmarks:")
    subprocess.run([os.path.join(BUILD, "bench", "codec_bench"), "--benchmark_min_time=0.2"], check=True)


if __name__ == "__main__":
    main()
