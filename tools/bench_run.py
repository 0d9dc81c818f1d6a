"""Running the benchmark programs for the scripts: where a build tree keeps
them and its dataset files, the check that they are there, one run of a
program with its JSON report read back, and pinning to one CPU."""

import json
import os
import subprocess
import sys

DATASET_FILES = [
    "dataset.veltra_message1_tvx3.tvxb",
    "dataset.veltra_message1_tvx2.tvxb",
    "dataset.veltra_message2.tvxb",
    "dataset.veltra_message3.tvxb",
    "dataset.veltra_message4.tvxb",
]


def programs(build_dir):
    """(quillrun, wirewalk) of the build tree `build_dir`."""
    return (os.path.join(build_dir, "benchmarks", "quillrun"),
            os.path.join(build_dir, "tools", "wirewalk", "wirewalk"))


def default_datasets(build_dir):
    """The five dataset files the build writes to <build_dir>/datasets/."""
    return [os.path.join(build_dir, "datasets", f) for f in DATASET_FILES]


# How the programs and files the scripts run on are built: `./build.sh bench`
# builds quillrun and the datasets alone.
WHOLE_TREE = "cmake --build build/release, after ./build.sh bench has configured it"


def check_inputs(built, baseline, named, datasets):
    """Exits naming the first input that does not exist: a program of the build
    tree or a default dataset file (build it first), the baseline, or a dataset
    file named on the command line."""
    for path in built:
        if not os.path.exists(path):
            sys.exit(f"missing {path}: build the release tree first ({WHOLE_TREE})")
    if baseline and not os.path.exists(baseline):
        sys.exit(f"--baseline {baseline}: no such file")
    for path in datasets:
        if not os.path.exists(path):
            if named:
                sys.exit(f"dataset file {path}: no such file")
            sys.exit(f"missing {path}: build the release tree first ({WHOLE_TREE})")


def run_json(program, dataset, min_time):
    """Runs one harness program on one dataset file; returns {name: bytes/s}."""
    command = [program, "--benchmark_format=json", f"--benchmark_min_time={min_time}", dataset]
    result = subprocess.run(command, check=True, capture_output=True, text=True)
    rows = json.loads(result.stdout)["benchmarks"]
    return {row["name"]: float(row.get("bytes_per_second", 0.0)) for row in rows}


def pin(cpu):
    """Runs this script, and every program it starts from now on, on `cpu` only."""
    os.sched_setaffinity(0, {cpu})


def pin_fastest(cpus, wirewalk, dataset):
    """Pins to the CPU among `cpus` where a short walk over `dataset` runs fastest."""
    rates = {}
    for cpu in cpus:
        pin(cpu)
        rates[cpu] = sum(run_json(wirewalk, dataset, 0.05).values())
    best = max(cpus, key=lambda cpu: rates[cpu])
    slowest = min(cpus, key=lambda cpu: rates[cpu])
    pin(best)
    print(f"--cpu auto: CPU {best} (walk {rates[best] / 1e6:.0f} MB/s; slowest CPU {slowest}: "
          f"{rates[slowest] / 1e6:.0f} MB/s)", file=sys.stderr)
