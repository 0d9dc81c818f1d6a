#!/usr/bin/env python3
"""Runs quillrun and the schema-less reference walk (wirewalk) over the same
dataset files, interleaved in one run, and prints each fixture's throughput
as a ratio of the walk's.

The machine this runs on is usually shared, so absolute times are noise;
ratios taken from runs that alternate between the two programs hold much
better. Each repetition runs every program on one dataset file before
going on to the next file, and the medians of all repetitions are compared.
The programs take turns at going first: the program run first after another
has filled the caches and the branch predictors with its own state measures
differently from one run second, and a fixed order would favour one of them
in every repetition.

Usage: tools/bench_compare.py [--build-dir build/release] [--repetitions 5]
                              [--min-time 0.3] [--baseline old/quillrun]
                              [--statistic median|best] [--json out.json]
                              [--payloads N] [--runs 3] [--cpu N|auto]
                              [dataset files...]
Without dataset files it uses the five files the build writes to
<build-dir>/datasets/. --baseline runs a second quillrun (for example a copy
kept from before a change) in the same interleaved run and prints its table
too, so that two builds are compared under the same load. --statistic best
takes each benchmark's fastest repetition instead of the median: on a
machine whose other load comes and goes, the fastest run is the one least
disturbed, and two runs of one binary then agree within a few percent where
their medians can differ by a quarter. --payloads N measures only the first N
payloads of each file (from subset files it writes to a temporary folder);
--runs R repeats the whole measurement R times and prints each run's table
(with --json, run r > 1 writes out.json.r). --cpu N runs every program on
CPU N only: on a shared virtual machine some CPUs can run a third slower
than others for a while (their host cores are busy; which ones changes), and
a process the scheduler puts there measures slow whatever the build. Pinned,
the programs of a run share one CPU, so builds compared in one run are
compared fairly even while that CPU is slow; its ratios to the walk are only
comparable with other runs when the CPU was steady in both. --cpu auto
times a short walk on each CPU before each run and pins to the fastest.
"""

import argparse
import json
import os
import statistics
import sys
import tempfile

from bench_dataset import write_subset
from bench_run import check_inputs, default_datasets, pin, pin_fastest, programs, run_json

FIXTURES = ["parse_new", "parse_reuse", "parse_newarena", "serialize"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", default="build/release", metavar="DIR",
                        help="the build tree whose benchmarks/quillrun and "
                             "tools/wirewalk/wirewalk are run, and whose datasets/ folder "
                             "holds the default files (default: build/release)")
    parser.add_argument("--repetitions", type=int, default=5, metavar="N",
                        help="how many times every program runs on every file; the "
                             "--statistic of them is compared (default: 5)")
    parser.add_argument("--min-time", type=float, default=0.3, metavar="SECONDS",
                        help="seconds each benchmark runs at least in one repetition, "
                             "passed as --benchmark_min_time (default: 0.3)")
    parser.add_argument("--baseline", metavar="QUILLRUN",
                        help="another quillrun (a copy kept from before a change) to "
                             "measure in the same run, with a table of its own "
                             "(default: none)")
    parser.add_argument("--statistic", choices=["median", "best"], default="median",
                        help="how repetitions combine: their median, or the fastest of "
                             "each (steadier when other work on the machine comes and "
                             "goes) (default: median)")
    parser.add_argument("--json", metavar="FILE",
                        help="also write the medians and ratios to FILE; run r > 1 of "
                             "--runs writes FILE.r (default: none)")
    parser.add_argument("--payloads", type=int, metavar="N",
                        help="measure only each file's first N payloads (default: every "
                             "payload)")
    parser.add_argument("--runs", type=int, default=1, metavar="N",
                        help="whole measurements, one table each (default: 1)")
    parser.add_argument("--cpu", metavar="N|auto",
                        help="run every program on CPU N only; 'auto': on the CPU where "
                             "the walk runs fastest, chosen before each run (default: "
                             "any CPU, as the scheduler places them)")
    parser.add_argument("datasets", nargs="*", metavar="FILE",
                        help="dataset files to measure (default: the five files of "
                             "<build-dir>/datasets/)")
    args = parser.parse_args()
    if args.cpu is not None and args.cpu != "auto":
        try:
            pin(int(args.cpu))
        except (OSError, ValueError) as error:
            sys.exit(f"--cpu {args.cpu}: cannot run there ({error})")

    quillrun, wirewalk = programs(args.build_dir)
    datasets = args.datasets or default_datasets(args.build_dir)
    measured = [quillrun, wirewalk] + ([args.baseline] if args.baseline else [])
    check_inputs([quillrun, wirewalk], args.baseline, args.datasets, datasets)
    with tempfile.TemporaryDirectory() as folder:
        if args.payloads:
            datasets = [write_subset(d, args.payloads, folder) for d in datasets]
        cpus = sorted(os.sched_getaffinity(0))
        for run in range(args.runs):
            if args.runs > 1:
                print(f"\nrun {run + 1}/{args.runs}")
            if args.cpu == "auto":
                pin_fastest(cpus, wirewalk, datasets[0])
            measure(args, quillrun, measured, datasets,
                    args.json and (args.json if run == 0 else f"{args.json}.{run + 1}"))


def measure(args, quillrun, programs, datasets, json_path):
    """One whole measurement: the interleaved repetitions and their table."""

    # Keyed by file as well as name: two files may hold datasets of one name.
    samples = {}  # (dataset file, benchmark name) -> list of bytes/s
    order = []    # (dataset file, dataset name) in file order
    for repetition in range(args.repetitions):
        turn = repetition % len(programs)
        for dataset in datasets:
            for program in programs[turn:] + programs[:turn]:
                prefix = "baseline:" if program is args.baseline else ""
                for name, rate in run_json(program, dataset, args.min_time).items():
                    samples.setdefault((dataset, prefix + name), []).append(rate)
                    row = (dataset, name[: -len("_wirewalk")])
                    if name.endswith("_wirewalk") and row not in order:
                        order.append(row)
        print(f"repetition {repetition + 1}/{args.repetitions} done", file=sys.stderr)

    combine = statistics.median if args.statistic == "median" else max
    medians = {name: combine(rates) for name, rates in samples.items()}
    report = {}
    what = "medians" if args.statistic == "median" else "best figures"
    print(f"{what} of {args.repetitions} interleaved repetitions; "
          "each fixture as a multiple of the walk's bytes per second")
    for prefix, title in [("", quillrun)] + ([("baseline:", args.baseline)] if args.baseline else []):
        print(f"\n{title}")
        print(f"{'dataset':<28}{'walk MB/s':>11}" + "".join(f"{f:>16}" for f in FIXTURES))
        names = [name for _, name in order]
        for path, dataset in order:
            label = dataset if names.count(dataset) == 1 else f"{dataset} ({path})"
            walk = medians.get((path, dataset + "_wirewalk"), 0.0)
            ratios = {}
            line = f"{label:<28}{walk / 1e6:>11.1f}"
            for fixture in FIXTURES:
                rate = medians.get((path, f"{prefix}{dataset}_{fixture}"))
                if rate is None or walk == 0:
                    line += f"{'-':>16}"
                    continue
                ratios[fixture] = rate / walk
                line += f"{rate / walk:>15.2f}x"
            print(line)
            report[prefix + label] = {
                "walk_bytes_per_second": walk, "ratios": ratios,
                "bytes_per_second": {f: medians.get((path, f"{prefix}{dataset}_{f}"))
                                     for f in FIXTURES}}
    if json_path:
        with open(json_path, "w") as out:
            json.dump(report, out, indent=2)


if __name__ == "__main__":
    main()
