#!/usr/bin/env python3
"""Measures how quillrun's throughput changes with payload size, from 1 KB to
1 MB, for one dataset's message type (by default dataset 2's flat type).

How: the dataset's payloads are cut into their top-level fields, and a few
1 KB base units are assembled from that stream: every k-th field, with k
chosen so that the units sample the whole stream. A payload of each target
size is one base unit repeated, so every size holds the same mix of fields
and bytes, and only the size changes. Any sequence of top-level fields
parses as the type (a repeated field appends, a singular field read twice
keeps the last value), so every assembled payload is valid. Each size gets
its own dataset file with one payload per base unit; quillrun and the
schema-less walk run on the files in turn, repeated and interleaved, and
the medians are printed as MB/s per fixture, with the spread (largest over
smallest throughput) of each fixture across sizes. The walk writes nothing,
so its column shows what the machine does with the input alone.

Usage: tools/bench_sizes.py [--build-dir build/release] [--repetitions 3]
                            [--min-time 0.3] [--payloads 4] [--keep DIR]
                            [dataset file]
"""

import argparse
import os
import statistics
import sys
import tempfile

from bench_dataset import container_bytes, read_container, top_level_fields
from bench_run import programs, run_json

SIZES = [1 << 10, 4 << 10, 16 << 10, 64 << 10, 256 << 10, 1 << 20]
FIXTURES = ["wirewalk", "parse_new", "parse_reuse", "parse_newarena", "serialize"]


def assemble(fields, start, stride, size):
    """At least `size` bytes of every `stride`-th field from fields[start]
    on, wrapping around."""
    out, index = bytearray(), start
    while len(out) < size:
        out += fields[index % len(fields)]
        index += stride
    return bytes(out)


def repeat_to(unit, size):
    """`unit` repeated until the result holds at least `size` bytes."""
    return unit * -(-size // len(unit))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", default="build/release", metavar="DIR",
                        help="the build tree whose benchmarks/quillrun and "
                             "tools/wirewalk/wirewalk are run, and whose datasets/ folder "
                             "holds the default file (default: build/release)")
    parser.add_argument("--repetitions", type=int, default=3, metavar="N",
                        help="how many times every program runs on every size; their "
                             "median is printed (default: 3)")
    parser.add_argument("--min-time", type=float, default=0.3, metavar="SECONDS",
                        help="seconds each benchmark runs at least in one repetition, "
                             "passed as --benchmark_min_time (default: 0.3)")
    parser.add_argument("--payloads", type=int, default=4, metavar="N",
                        help="payloads of each size, each a different 1 KB unit repeated "
                             "(default: 4)")
    parser.add_argument("--keep", metavar="DIR",
                        help="write the sized dataset files to DIR and keep them (default: "
                             "a temporary folder, removed at the end)")
    parser.add_argument("dataset", nargs="?", metavar="FILE",
                        help="the dataset file whose payloads are cut and reassembled "
                             "(default: <build-dir>/datasets/dataset.veltra_message2.tvxb)")
    args = parser.parse_args()

    quillrun, wirewalk = programs(args.build_dir)
    dataset = args.dataset or os.path.join(args.build_dir, "datasets",
                                           "dataset.veltra_message2.tvxb")
    if args.dataset and not os.path.exists(args.dataset):
        sys.exit(f"bench_sizes: dataset file {args.dataset}: no such file")
    for path in (quillrun, wirewalk, dataset):
        if not os.path.exists(path):
            sys.exit(f"bench_sizes: {path} not found; "
                     "build the quillrun, wirewalk and datasets targets")
    name, type_name, payloads = read_container(dataset)
    fields = [field for payload in payloads for field in top_level_fields(payload)]
    if not fields:
        sys.exit(f"bench_sizes: {dataset} holds no fields")

    workdir = args.keep or tempfile.mkdtemp(prefix="bench_sizes.")
    os.makedirs(workdir, exist_ok=True)
    # The base units take every k-th field of the whole stream rather than
    # its first fields, so that together they hold the stream's mix.
    average = sum(len(field) for field in fields) / len(fields)
    stride = max(1, int(len(fields) / (args.payloads * (SIZES[0] / average + 1))))
    units = [assemble(fields, index, stride, SIZES[0]) for index in range(args.payloads)]
    files = {}
    for size in SIZES:
        container = container_bytes(name, type_name, [repeat_to(unit, size) for unit in units])
        files[size] = os.path.join(workdir, f"dataset.size_{size}.tvxb")
        with open(files[size], "wb") as out:
            out.write(container)

    samples = {size: {} for size in SIZES}
    for repetition in range(args.repetitions):
        for size in SIZES:
            for program in (quillrun, wirewalk):
                for row, value in run_json(program, files[size], args.min_time).items():
                    samples[size].setdefault(row, []).append(value)
        print(f"repetition {repetition + 1}/{args.repetitions} done", file=sys.stderr)

    family = name.decode("utf-8", "replace")
    print(f"{family}: MB/s by payload size (medians of {args.repetitions} repetitions)")
    print(f"{'size':>10}" + "".join(f"{fixture:>16}" for fixture in FIXTURES))
    medians = {fixture: [] for fixture in FIXTURES}
    for size in SIZES:
        line = f"{size // 1024:>8}KB"
        for fixture in FIXTURES:
            values = samples[size].get(f"{family}_{fixture}")
            median = statistics.median(values) / 1e6 if values else 0.0
            medians[fixture].append(median)
            line += f"{median:>16.1f}"
        print(line)
    spread = "".join(
        f"{(max(values) / min(values) if min(values) > 0 else float('inf')):>15.2f}x"
        for values in medians.values())
    print(f"{'spread':>10}{spread}")
    if not args.keep:
        for path in files.values():
            os.remove(path)
        os.rmdir(workdir)


if __name__ == "__main__":
    main()
