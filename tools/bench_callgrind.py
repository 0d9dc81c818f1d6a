#!/usr/bin/env python3
"""Counts, with valgrind's callgrind, the instructions each benchmark fixture
spends per payload byte and the mallocs it makes per payload, in the steady
state of its measured loop. Instruction counts do not depend on what else the
machine is running, so they compare builds where timings cannot.

How: quillrun (and wirewalk) run under callgrind with collection switched on
only inside the fixtures' BenchmarkBody and a profile dump after each call of
it. The harness calls the body once per try, with growing iteration counts;
each iteration is one call of the library entry point (ParseFromString,
SerializeToString, or the walk), so the dump's call count of that function
gives the try's iterations, and the payload sizes give its bytes. The figure
reported is the difference between the last two tries, which removes what
the first iterations of a try cost extra (first allocations, cold caches).

Usage: tools/bench_callgrind.py [--build-dir build/release] [--min-time 0.5]
                                [--filter REGEX] [--cache-sim] [--payloads N]
                                [--json out.json] [dataset files...]
--filter selects fixtures by their family name (for example 'message3').
--cache-sim adds callgrind's cache and branch simulation and prints, per
fixture, the instructions, level-1 instruction-cache misses and mispredicted
branches per payload, and the code the measured loop ran (KiB of distinct
64-byte lines holding an executed instruction), also split by what the code
is (the generated ParseFields, Clear, IsInitialized, ByteSize and
WriteFields, other generated members, the runtime's table-driven field
loop, the extension runtime, the rest of the runtime), and the
instructions, L1i misses and mispredicted branches of each of those kinds
of code. It runs several times slower.
--payloads N measures only the first N payloads of each file, as
bench_compare.py does.
Needs valgrind (Debian package "valgrind").
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from bench_dataset import read_container, write_subset
from bench_run import check_inputs, default_datasets, programs

# fixture suffix -> the function called once per iteration
FIXTURES = {
    "parse_new": r"MessageLite::ParseFromString\(",
    "parse_reuse": r"MessageLite::ParseFromString\(",
    "parse_newarena": r"MessageLite::ParseFromString\(",
    "serialize": r"MessageLite::SerializeToString\(",
    "wirewalk": r"WireWalkFixture::WalkOnePayload\(",
}
# Where each program's fixtures live; callgrind's dump trigger wants a
# pattern that starts with the name itself.
BODY_PATTERN = {"quillrun": "quillrun::*BenchmarkBody*",
                "wirewalk": "wirewalk::WireWalkFixture::BenchmarkBody*"}
MALLOC = re.compile(r"^(malloc|calloc|realloc)$")
# What executed code is, by the name of its function (first match wins).
# "other generated" is mostly constructors: each try of parse_reuse starts
# with a new message, whose sub-messages its first pass creates.
CODE_FAMILIES = [
    ("ParseFields", re.compile(r"^benchmarks::.*::ParseFields\(")),
    ("Clear", re.compile(r"^benchmarks::.*::Clear\(")),
    ("IsInitialized", re.compile(r"^benchmarks::.*::IsInitialized\(")),
    ("ByteSize", re.compile(r"^benchmarks::.*::ByteSize\(")),
    ("WriteFields", re.compile(r"^benchmarks::.*::WriteFields\(")),
    ("other generated", re.compile(r"^benchmarks::")),
    ("table loop", re.compile(r"TableParseFields\(")),
    ("extensions", re.compile(r"ExtensionSet|Extension")),
    ("other runtime", re.compile(r"")),
]


def code_family(function):
    return next(name for name, pattern in CODE_FAMILIES if pattern.search(function))


def read_dataset(path):
    """Returns (name, [payload sizes]) of a dataset container file."""
    name, _, payloads = read_container(path)
    return name.decode("utf-8", "replace"), [len(payload) for payload in payloads]


def parse_dump(path, per_iteration):
    """Returns (instructions, calls of the per-iteration function, mallocs,
    {event: total}, {executed 64-byte code line: code family},
    {code family: {event: total of its own instructions}})."""
    instructions, iterations, mallocs = 0, 0, 0
    names, events, lines, family_events = [], {}, {}, {}
    position_count = 1  # "positions: instr line" puts a line number after the address
    pending_callee = None
    after_call = False
    family = "other runtime"
    call_pattern = re.compile(per_iteration)
    with open(path) as dump:
        for line in dump:
            if line.startswith("0x"):  # an instruction's costs (--dump-instr)
                fields = line.split()
                lines.setdefault(int(fields[0], 16) >> 6, family)
                if after_call:
                    # The cost line after calls= is what the callee spent, not
                    # this instruction: it is counted in the callee's own lines.
                    after_call = False
                    continue
                totals = family_events.setdefault(family, {})
                for name, value in zip(names, fields[position_count:]):
                    totals[name] = totals.get(name, 0) + int(value)
            elif line.startswith("fn="):
                family = code_family(line[3:].strip())
            elif line.startswith("positions:"):
                position_count = len(line.split()) - 1
            elif line.startswith("events:"):
                names = line.split()[1:]
            elif line.startswith("summary:") or line.startswith("totals:"):
                events = dict(zip(names, map(int, line.split()[1:])))
                instructions = int(line.split()[1])
            elif line.startswith("cfn="):
                pending_callee = line[4:].strip()
            elif line.startswith("calls="):
                after_call = True
                if pending_callee is None:
                    continue
                count = int(line[6:].split()[0])
                if call_pattern.search(pending_callee):
                    iterations += count
                if MALLOC.match(pending_callee):
                    mallocs += count
                pending_callee = None
    return instructions, iterations, mallocs, events, lines, family_events


def bytes_of(iterations, sizes):
    full, rest = divmod(iterations, len(sizes))
    return full * sum(sizes) + sum(sizes[:rest])


def measure(program, dataset, family, per_iteration, sizes, min_time, workdir, cache_sim=False):
    out = os.path.join(workdir, "cg.out")
    body = BODY_PATTERN[os.path.basename(program)]
    for old in os.listdir(workdir):
        os.remove(os.path.join(workdir, old))
    command = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
               "--compress-strings=no", "--compress-pos=no", "--collect-atstart=no",
               "--toggle-collect=*BenchmarkBody*", f"--dump-after={body}"]
    if cache_sim:
        command += ["--cache-sim=yes", "--branch-sim=yes", "--dump-instr=yes"]
    command += [program, f"--benchmark_filter=^{re.escape(family)}$",
               f"--benchmark_min_time={min_time}", "--benchmark_format=json", dataset]
    subprocess.run(command, check=True, capture_output=True)
    tries = []
    for name in sorted(os.listdir(workdir), key=lambda n: int(n.rsplit(".", 1)[-1])
                       if n.rsplit(".", 1)[-1].isdigit() else 0):
        if not name.rsplit(".", 1)[-1].isdigit():
            continue  # the dump at exit, taken with collection off
        instructions, iterations, mallocs, events, lines, family_events = parse_dump(
            os.path.join(workdir, name), per_iteration)
        if iterations > 0:
            tries.append((iterations, instructions, mallocs, events, lines, family_events))
    # The first dump also holds call counts from before the first try (start-up
    # runs with collection off, but calls are still counted), so it is never
    # used.
    tries = tries[1:]
    if len(tries) < 2:
        raise RuntimeError(f"{family}: fewer than three tries were dumped; raise --min-time")
    (i0, n0, m0, e0, _, f0), (i1, n1, m1, e1, lines, f1) = tries[-2], tries[-1]
    payload_bytes = bytes_of(i1, sizes) - bytes_of(i0, sizes)
    figures = {"instructions_per_byte": (n1 - n0) / payload_bytes,
               "mallocs_per_payload": (m1 - m0) / (i1 - i0),
               "instructions_per_payload": (n1 - n0) / (i1 - i0),
               "iterations": i1}
    if cache_sim:
        def per_payload(*names):
            return sum(e1.get(n, 0) - e0.get(n, 0) for n in names) / (i1 - i0)
        figures.update({"l1i_misses_per_payload": per_payload("I1mr"),
                        "ll_misses_per_payload": per_payload("ILmr", "DLmr", "DLmw"),
                        "branch_misses_per_payload": per_payload("Bcm", "Bim"),
                        "code_kib_per_loop": len(lines) * 64 / 1024,
                        "code_kib_by_family": {
                            name: sum(1 for f in lines.values() if f == name) * 64 / 1024
                            for name, _ in CODE_FAMILIES}})

        def code_kind_per_payload(kind, *names):
            return sum(f1.get(kind, {}).get(n, 0) - f0.get(kind, {}).get(n, 0)
                       for n in names) / (i1 - i0)
        figures.update({
            "instructions_by_family": {name: code_kind_per_payload(name, "Ir")
                                       for name, _ in CODE_FAMILIES},
            "l1i_misses_by_family": {name: code_kind_per_payload(name, "I1mr")
                                     for name, _ in CODE_FAMILIES},
            "branch_misses_by_family": {name: code_kind_per_payload(name, "Bcm", "Bim")
                                        for name, _ in CODE_FAMILIES}})
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", default="build/release", metavar="DIR",
                        help="the build tree whose benchmarks/quillrun and "
                             "tools/wirewalk/wirewalk are run, and whose datasets/ folder "
                             "holds the default files (default: build/release)")
    parser.add_argument("--min-time", type=float, default=0.5, metavar="SECONDS",
                        help="seconds of valgrind's time each benchmark runs at least, "
                             "passed as --benchmark_min_time (default: 0.5)")
    parser.add_argument("--filter", default="", metavar="REGEX",
                        help="measure only the fixtures whose family name "
                             "(<dataset>_<fixture>) REGEX matches, such as 'message3' "
                             "(default: every fixture)")
    parser.add_argument("--cache-sim", action="store_true",
                        help="also simulate caches and branches: misses per payload and "
                             "KiB of code run, split by kind of code; several times slower "
                             "(default: off)")
    parser.add_argument("--payloads", type=int, metavar="N",
                        help="measure only each file's first N payloads (default: every "
                             "payload)")
    parser.add_argument("--json", metavar="FILE",
                        help="also write the figures to FILE (default: none)")
    parser.add_argument("datasets", nargs="*", metavar="FILE",
                        help="dataset files to measure (default: the five files of "
                             "<build-dir>/datasets/)")
    args = parser.parse_args()

    if shutil.which("valgrind") is None:
        sys.exit("valgrind not found (Debian package \"valgrind\")")
    quillrun, wirewalk = programs(args.build_dir)
    datasets = args.datasets or default_datasets(args.build_dir)
    check_inputs([quillrun, wirewalk], None, args.datasets, datasets)

    results = {}
    print("steady-state instructions per payload byte (mallocs per payload)")
    print(f"{'dataset':<28}" + "".join(f"{f:>22}" for f in FIXTURES))
    with tempfile.TemporaryDirectory() as workdir, tempfile.TemporaryDirectory() as subsets:
        if args.payloads:
            datasets = [write_subset(d, args.payloads, subsets) for d in datasets]
        for dataset in datasets:
            name, sizes = read_dataset(dataset)
            selected = [suffix for suffix in FIXTURES
                        if not args.filter or re.search(args.filter, f"{name}_{suffix}")]
            if not sizes or not selected:
                continue  # a file the filter leaves out gets no row
            line = f"{name:<28}"
            for suffix, per_iteration in FIXTURES.items():
                family = f"{name}_{suffix}"
                if suffix not in selected:
                    line += f"{'':>22}"
                    continue
                program = wirewalk if suffix == "wirewalk" else quillrun
                figures = measure(program, dataset, family, per_iteration, sizes, args.min_time,
                                  workdir, args.cache_sim)
                results[family] = figures
                cell = f"{figures['instructions_per_byte']:.2f} ({figures['mallocs_per_payload']:.1f})"
                line += f"{cell:>22}"
            print(line, flush=True)
    if args.cache_sim:
        print("\nper payload: instructions, L1i misses, last-level misses, mispredicted "
              "branches; code the loop ran (KiB)")
        for family, f in results.items():
            print(f"{family:<40}{f['instructions_per_payload']:>12.0f}"
                  f"{f['l1i_misses_per_payload']:>10.0f}{f['ll_misses_per_payload']:>8.1f}"
                  f"{f['branch_misses_per_payload']:>10.0f}{f['code_kib_per_loop']:>10.1f}")
        for title, key, form in [
                ("code the loop ran (KiB)", "code_kib_by_family", ".1f"),
                ("instructions per payload", "instructions_by_family", ".0f"),
                ("L1i misses per payload", "l1i_misses_by_family", ".0f"),
                ("mispredicted branches per payload", "branch_misses_by_family", ".0f")]:
            print(f"\n{title}, by what the code is")
            print(f"{'':<40}" + "".join(f"{name:>16}" for name, _ in CODE_FAMILIES))
            for family, f in results.items():
                print(f"{family:<40}" + "".join(f"{f[key][name]:>16{form}}"
                                                for name, _ in CODE_FAMILIES))
    if args.json:
        with open(args.json, "w") as out:
            json.dump(results, out, indent=2)


if __name__ == "__main__":
    main()
