#!/usr/bin/env python3
"""Whole runs of zelbanik against the bare I/O they must do, and against the
GNU tools that do the same job.

Builds a Release binary and the I/O floor program (bench/io_floor.cpp: the
same reads, the same number of output bytes in 1 MiB writes, 17 progress
bytes per input byte to the console, computing nothing). For each size of
random file, and for a batch of many 1 MiB files, it times every conversion
against its floor and its peer (basenc, od) in alternating runs, taking
medians. Then a conversion on a pseudo-terminal read as fast as it can be
(bench/pty_drain.cpp), against a writer of the same lines in 64 KiB writes
(bench/progress_writer.cpp), and the peak memory.

Settings, by environment:
  BENCH_RUNS     runs per case (7)
  BENCH_SIZES    file sizes in MiB, comma-separated ("32,256"); BENCH_MIB
                 alone still sets one size
  BENCH_BATCH    files of 1 MiB in the batch case (100; 0 leaves it out)
  BENCH_TASKSET  CPUs to run every program on, as taskset -c takes them
                 (e.g. "0,1"); all CPUs if unset
  BENCH_MICRO    0 leaves out the codec micro-benchmarks
  BENCH_OD_MIB   largest size od is timed at, being slow (32)
  BENCH_KERNELS_MIB  file size in MiB at which every set of block kernels
                 is timed against the plain table, end to end (64; 0 leaves
                 it out)
  BENCH_PROGRAM  another build of the program to time (the one built here
                 by default), to compare two versions
  BENCH_TERMINAL_MIB  size of the file converted on a pseudo-terminal (2;
                 0 leaves the case out)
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
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
RUNS = int(os.environ.get("BENCH_RUNS", "7"))
SIZES = [int(x) for x in os.environ.get("BENCH_SIZES", os.environ.get("BENCH_MIB", "32,256")).split(",") if x]
BATCH = int(os.environ.get("BENCH_BATCH", "100"))
TASKSET = os.environ.get("BENCH_TASKSET", "")
MICRO = os.environ.get("BENCH_MICRO", "1") != "0"
PEER_OD_MIB = int(os.environ.get("BENCH_OD_MIB", "32"))
KERNELS_MIB = int(os.environ.get("BENCH_KERNELS_MIB", "64"))
TERMINAL_MIB = int(os.environ.get("BENCH_TERMINAL_MIB", "2"))
MIB = 1024 * 1024

# menu number, name, digit system's digits per byte, encode?, text extension
CONVERSIONS = [
    ("1", "bytes to binary", 8, True, "b2"),
    ("2", "binary to bytes", 8, False, "b2"),
    ("3", "bytes to hexadecimal", 2, True, "hex"),
    ("4", "hexadecimal to bytes", 2, False, "hex"),
    ("5", "bytes to octal", 3, True, "oct"),
    ("6", "octal to bytes", 3, False, "oct"),
]


def pinned(argv):
    return ["taskset", "-c", TASKSET] + argv if TASKSET else argv


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DZELBANIK_BENCHMARKS=ON", "-DZELBANIK_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--parallel"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(BUILD, "zelbanik")


def timed(argv, stdin_path, stdout_path, remove, env=None):
    """Wall time and peak memory of one run, with no controlling terminal."""
    for path in remove:
        if os.path.exists(path):
            os.remove(path)
    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
        start = time.perf_counter()
        child = subprocess.Popen(pinned(argv), stdin=stdin, stdout=stdout, start_new_session=True, env=env)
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


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def on_terminal(argv, drain, kept, stdin_data=None):
    """Wall time of a run whose standard output is a pseudo-terminal that
    bench/pty_drain reads as fast as it can, keeping what it read in the
    file `kept`; no controlling terminal, so no key waits."""
    import termios
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    reader = subprocess.Popen(pinned([drain, kept]), stdin=master)
    os.close(master)
    stdin = subprocess.PIPE if stdin_data is not None else subprocess.DEVNULL
    start = time.perf_counter()
    child = subprocess.Popen(pinned(argv), stdin=stdin, stdout=slave, stderr=slave, start_new_session=True)
    if stdin_data is not None:
        child.stdin.write(stdin_data)
        child.stdin.close()
    child.wait()
    elapsed = time.perf_counter() - start
    os.close(slave)
    reader.wait()
    if child.returncode != 0 or reader.returncode != 0:
        sys.exit(f"{argv[0]} on a terminal: status {child.returncode}, reader {reader.returncode}")
    return elapsed


def progress_lines(length):
    """The progress lines of a file of `length` bytes, one per byte, made
    here as printf makes them: the share in double precision, stored as a
    float."""
    import struct
    lines = []
    previous, text = None, b""
    for n in range(1, length + 1):
        share = struct.unpack("f", struct.pack("f", n / length * 100.0))[0]
        if share != previous:
            previous, text = share, ("Končano: %1.2f%%\r" % share).encode()
        lines.append(text)
    return b"".join(lines)


def terminal_case(program, work, size):
    """A conversion on a pseudo-terminal read as fast as it can be, against
    a writer of exactly the same lines in 64 KiB writes; every line must
    arrive byte for byte."""
    writer = os.path.join(BUILD, "bench", "progress_writer")
    drain = os.path.join(BUILD, "bench", "pty_drain")
    source = os.path.join(work, "terminal.bin")
    with open(source, "wb") as f:
        f.write(os.urandom(size))
    answers = f"3 1 {source} {os.path.join(work, 'terminal.hex')} 0 7\n".encode()
    ours_kept, writer_kept = os.path.join(work, "ours.tty"), os.path.join(work, "writer.tty")
    ours_t, writer_t = [], []
    for _ in range(RUNS):
        ours_t.append(on_terminal([program], drain, ours_kept, answers))
        writer_t.append(on_terminal([writer, str(size)], drain, writer_kept))
    expected = progress_lines(size)
    with open(ours_kept, "rb") as f:
        shown = f.read()
    start = shown.find(b"(*.hex): \n")
    end = shown.find(b"\n\n\t\tPritisnite")
    ours_lines = shown[start + len(b"(*.hex): \n"):end] if 0 <= start < end else b""
    with open(writer_kept, "rb") as f:
        writer_lines = f.read()
    same = "every line arrived" if ours_lines == expected and writer_lines == expected else "LINES DIFFER"
    o, w = statistics.median(ours_t), statistics.median(writer_t)
    print(f"terminal: {size // MIB} MiB to hexadecimal {o * 1000:9.1f} ms, writer of the same lines in 64 KiB writes "
          f"{w * 1000:9.1f} ms, {o / w:5.2f} x (goal <= 1.25); {len(expected) / o / 1e6:.0f} MB/s of text; {same}",
          flush=True)
    for path in (source, ours_kept, writer_kept):
        os.remove(path)


def batch_answers(work, menu, pairs):
    answers = os.path.join(work, f"answers-batch-{menu}")
    with open(answers, "w") as f:
        f.write(f"{menu} {len(pairs)} " + " ".join(f"{a} {b}" for a, b in pairs) + " 0 7\n")
    return answers


def peer_for(menu, basenc, od):
    return {
        "1": [basenc, "--base2msbf", "-w0"] if basenc else None,
        "2": [basenc, "-d", "--base2msbf"] if basenc else None,
        "3": [basenc, "--base16", "-w0"] if basenc else None,
        "4": [basenc, "-d", "--base16"] if basenc else None,
        "5": [od, "-An", "-v", "-to1"] if od else None,
        "6": None,
    }[menu]


def against_floor(label, ours_run, floor_run, peer_run, ours_outputs, goal):
    """Median wall times of alternating runs: ours, the floor, the peer."""
    ours, floor, peers = [], [], []
    for _ in range(RUNS):
        ours.append(ours_run())
        floor.append(floor_run())
        if peer_run:
            peers.append(peer_run())
    o, f = statistics.median(ours), statistics.median(floor)
    ratio = o / f
    line = f"{label:<40} {o * 1000:9.1f} {f * 1000:9.1f} {ratio:6.2f}{'' if ratio <= goal else ' !'}"
    if peers:
        p = statistics.median(peers)
        line += f" {p * 1000:9.1f} {o / p:6.2f}"
    print(line, flush=True)
    return ratio


def kernel_set_names():
    """The sets of block kernels this processor has, the plain table first,
    as the micro-benchmarks name them."""
    listing = subprocess.run([os.path.join(BUILD, "bench", "codec_bench"), "--benchmark_list_tests=true",
                              "--benchmark_filter=^kernel_encode/binary/"],
                             check=True, capture_output=True, text=True).stdout.split()
    return [name.rsplit("/", 1)[1] for name in listing]


def kernels_end_to_end(program, work, size):
    """Every conversion of one random file with each set of kernels forced
    by ZELBANIK_KERNELS, in alternating runs: medians, and each set's ratio
    to the plain table (below 1: the set is faster). The outputs of all sets
    must be the same."""
    sets = kernel_set_names()
    source = os.path.join(work, "kernels.bin")
    with open(source, "wb") as f:
        for _ in range(size):
            f.write(os.urandom(MIB))
    print(f"\nblock kernels end to end, {size} MiB, console to /dev/null, outputs to fresh files; "
          f"ms per set and ratio to {sets[0]}:")
    print(f"{'case':<40} " + " ".join(f"{name:>9} {'ratio':>6}" for name in sets))
    texts = {}
    for menu, _, _, encode, ext in CONVERSIONS:
        if encode:
            texts[ext] = os.path.join(work, "kernels." + ext)
            argv, answers = ours_argv(program, work, menu, source, texts[ext])
            timed(argv, answers, os.devnull, [texts[ext]])
    for menu, name, _, encode, ext in CONVERSIONS:
        argv, answers = ours_argv(program, work, menu, source if encode else texts[ext],
                                  os.path.join(work, "kernels.out"))
        times = {k: [] for k in sets}
        digests = set()
        for run in range(RUNS):
            for k in sets:
                env = dict(os.environ, ZELBANIK_KERNELS=k)
                times[k].append(timed(argv, answers, os.devnull, [os.path.join(work, "kernels.out")], env)[0])
                if run == 0:
                    digests.add(digest(os.path.join(work, "kernels.out")))
        base = statistics.median(times[sets[0]])
        print(f"{f'{menu} {name}':<40} " + " ".join(
            f"{statistics.median(times[k]) * 1000:9.1f} {statistics.median(times[k]) / base:6.2f}" for k in sets) +
              ("" if all(statistics.median(times[k]) <= base for k in sets) else "   ! a set is slower") +
              ("" if len(digests) == 1 else "   OUTPUTS DIFFER between sets"), flush=True)
    for path in [source, os.path.join(work, "kernels.out")] + list(texts.values()):
        if os.path.exists(path):
            os.remove(path)


def main():
    program = build()
    if os.environ.get("BENCH_PROGRAM"):
        program = os.path.abspath(os.environ["BENCH_PROGRAM"])
    floor_program = os.path.join(BUILD, "bench", "io_floor")
    basenc = shutil.which("basenc")
    od = shutil.which("od")
    work = tempfile.mkdtemp(prefix="zelbanik-bench-")
    ratios = []
    print(f"machine: {os.cpu_count()} cores{f', pinned to CPUs {TASKSET}' if TASKSET else ''}; "
          f"median of {RUNS} alternating runs; outputs to fresh files, console to /dev/null")
    print(f"{'case':<40} {'ours ms':>9} {'floor ms':>9} {'/floor':>6} {'peer ms':>9} {'/peer':>6}")
    try:
        source = None
        for size in SIZES:
            source = os.path.join(work, "random.bin")
            with open(source, "wb") as f:
                for _ in range(size):
                    f.write(os.urandom(MIB))
            texts = {}
            for menu, _, _, encode, ext in CONVERSIONS:
                if encode:
                    texts[ext] = os.path.join(work, "random." + ext)
                    argv, answers = ours_argv(program, work, menu, source, texts[ext])
                    timed(argv, answers, os.devnull, [texts[ext]])
            for menu, name, n, encode, ext in CONVERSIONS:
                src = source if encode else texts[ext]
                out_size = size * MIB * n if encode else size * MIB
                ours_out = os.path.join(work, "ours.out")
                floor_out = os.path.join(work, "floor.out")
                peer_out = os.path.join(work, "peer.out")
                argv, answers = ours_argv(program, work, menu, src, ours_out)
                peer = peer_for(menu, basenc, od)
                # od takes minutes beyond 32 MiB; it is compared there only.
                if menu == "5" and size > PEER_OD_MIB:
                    peer = None
                ratios.append((f"{size} MiB", name, against_floor(
                    f"{size} MiB: {menu} {name}",
                    lambda: timed(argv, answers, os.devnull, [ours_out])[0],
                    lambda: timed([floor_program, src, f"{floor_out}:{out_size}"], os.devnull, os.devnull,
                                  [floor_out])[0],
                    (lambda: timed(peer + [src], os.devnull, peer_out, [peer_out])[0]) if peer else None,
                    [ours_out], 1.2)))
                if peer and menu != "5" and digest(ours_out) != digest(peer_out):
                    print("    OUTPUTS DIFFER from the peer's")
            for path in [ours_out, floor_out, peer_out] + list(texts.values()):
                if os.path.exists(path):
                    os.remove(path)

        if BATCH > 0:
            sources = []
            for i in range(BATCH):
                sources.append(os.path.join(work, f"batch-{i}.bin"))
                with open(sources[-1], "wb") as f:
                    f.write(os.urandom(MIB))
            texts = {}
            for menu, _, _, encode, ext in CONVERSIONS:
                if encode:
                    texts[ext] = [p[:-4] + "." + ext for p in sources]
                    timed([program], batch_answers(work, menu, list(zip(sources, texts[ext]))), os.devnull, [])
            for menu, name, n, encode, ext in CONVERSIONS:
                inputs = sources if encode else texts[ext]
                outs = [os.path.join(work, f"out-{i}") for i in range(BATCH)]
                floors = [os.path.join(work, f"floor-{i}") for i in range(BATCH)]
                answers = batch_answers(work, menu, list(zip(inputs, outs)))
                out_size = MIB * n if encode else MIB
                floor_argv = [floor_program]
                for src, out in zip(inputs, floors):
                    floor_argv += [src, f"{out}:{out_size}"]
                ratios.append((f"{BATCH} x 1 MiB", name, against_floor(
                    f"{BATCH} x 1 MiB: {menu} {name}",
                    lambda: timed([program], answers, os.devnull, outs)[0],
                    lambda: timed(floor_argv, os.devnull, os.devnull, floors)[0],
                    None, outs, 1.5)))
                for path in outs + floors:
                    if os.path.exists(path):
                        os.remove(path)
        short = [r for r in ratios if r[2] > (1.5 if "x 1 MiB" in r[0] else 1.2)]
        print(f"goal: <= 1.2 x floor per file size, <= 1.5 x for the batch; "
              f"{'all met' if not short else f'{len(short)} of {len(ratios)} short (marked !)'}")

        # The console output to a file holds exactly one progress line per byte.
        SIZE = min(SIZES) * MIB if SIZES else MIB
        check = os.path.join(work, "check.bin")
        with open(check, "wb") as f:
            f.write(os.urandom(SIZE))
        console = os.path.join(work, "console.txt")
        argv, answers = ours_argv(program, work, "3", check, os.path.join(work, "ours.out"))
        timed(argv, answers, console, [])
        lines = 0
        with open(console, "rb") as f:
            for chunk in iter(lambda: f.read(1 << 20), b""):
                lines += chunk.count(b"\r")
        os.remove(console)
        print(f"progress lines written to a file: {lines} for {SIZE} bytes"
              f" ({'all there' if lines == SIZE else 'MISSING LINES'})")

        if TERMINAL_MIB > 0:
            terminal_case(program, work, TERMINAL_MIB * MIB)

        # Peak memory does not grow with the file. GNU time reports the
        # program's own peak; a child's rusage would include this script's.
        gnu_time = shutil.which("time") or "/usr/bin/time"
        if os.path.exists(gnu_time):
            largest = source or check
            label = f"{os.path.getsize(largest) // MIB} MiB"
            report = os.path.join(work, "time.txt")
            peaks = []
            for menu, name, _, encode, ext in CONVERSIONS:
                text = os.path.join(work, "mem." + ext)
                argv, answers = ours_argv(program, work, menu, largest if encode else text,
                                          text if encode else os.path.join(work, "mem.back"))
                with open(answers, "rb") as stdin:
                    subprocess.run(pinned([gnu_time, "-f", "%M", "-o", report] + argv), stdin=stdin,
                                   stdout=subprocess.DEVNULL, start_new_session=True, check=True)
                with open(report) as f:
                    peaks.append((name, int(f.read().split()[-1]) / 1024))
                if not encode:
                    os.remove(text)
            print(f"peak memory, {label}: " + ", ".join(f"{name} {mib:.1f} MiB" for name, mib in peaks) +
                  f" (goal < 8 MiB{'' if all(m < 8 for _, m in peaks) else ': NOT MET'})")
        else:
            print("peak memory: GNU time is not installed (apt-get install time)")
        if KERNELS_MIB > 0:
            kernels_end_to_end(program, work, KERNELS_MIB)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if MICRO:
        print("\ncodec micro-benchmarks:")
        subprocess.run(pinned([os.path.join(BUILD, "bench", "codec_bench"), "--benchmark_min_time=0.2"]),
                       check=True)
        kernels_against_table()


def kernels_against_table():
    """Each block kernel of each set against the plain table's, from
    codec_bench: medians of five repetitions, and ratios of throughput
    (above 1: the set is faster; ! where it is slower)."""
    import json
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        subprocess.run(pinned([os.path.join(BUILD, "bench", "codec_bench"), "--benchmark_filter=^kernel_",
                               "--benchmark_min_time=0.2", "--benchmark_repetitions=5",
                               "--benchmark_report_aggregates_only=true", "--benchmark_format=json",
                               f"--benchmark_out={report.name}"]),
                       check=True, stdout=subprocess.DEVNULL)
        results = json.load(open(report.name))["benchmarks"]
    speed = {}
    for r in results:
        if r.get("aggregate_name") == "median":
            speed[r["run_name"]] = r["bytes_per_second"] / 1e9
    sets = kernel_set_names()
    print(f"\nblock kernels against the plain table (GB/s, median of 5; ratio of each set to {sets[0]}, "
          "! where slower):")
    print(f"{'kernel':<24}" + "".join(f" {name:>7}" + ("" if i == 0 else f" {'ratio':>6}")
                                      for i, name in enumerate(sets)))
    for kind in ("encode", "decode"):
        for system in ("binary", "hexadecimal", "octal"):
            base = speed[f"kernel_{kind}/{system}/{sets[0]}"]
            line = f"{kind + ' ' + system:<24} {base:7.2f}"
            for name in sets[1:]:
                v = speed[f"kernel_{kind}/{system}/{name}"]
                line += f" {v:7.2f} {v / base:6.2f}{'' if v >= base else ' !'}"
            print(line)


if __name__ == "__main__":
    main()
