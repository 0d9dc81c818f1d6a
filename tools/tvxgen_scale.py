#!/usr/bin/env python3
"""Measures how tvxgen's run time and peak memory grow with the schema.

Writes generated schemas into a temporary folder -- many messages of ten
fields, one message of many fields, a package of many dotted parts -- runs
the given tvxgen on each with --cpp_out (and, with --descriptor_out, once
more with only --descriptor_out), and prints wall time, CPU time (which other
work on the machine disturbs less) and peak resident memory, and each size's
growth over the smallest size of its series. A generator
that is linear in the schema grows about as much as the input does.

  tools/tvxgen_scale.py build/release/tools/tvxgen/tvxgen
  tools/tvxgen_scale.py --quick --descriptor_out build/release/tools/tvxgen/tvxgen
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

SCALARS = ["int32", "int64", "uint32", "string", "bytes", "double", "bool", "sint64", "fixed32"]


def many_messages(count):
    """`count` messages of ten fields: scalars, a nested enum, a singular and a
    repeated reference to other messages, so that the type graph is connected."""
    lines = ['syntax = "tvx2";', "package scale.many;", ""]
    for i in range(count):
        lines.append(f"message M{i} {{")
        lines.append(f"  enum E{i} {{ E{i}_A = 0; E{i}_B = 1; }}")
        for f in range(6):
            label = "repeated" if f == 5 else "optional"
            lines.append(f"  {label} {SCALARS[(i + f) % len(SCALARS)]} f{f} = {f + 1};")
        lines.append(f"  optional E{i} kind = 7;")
        lines.append(f"  optional M{(i * 7 + 1) % count} next = 8;")
        lines.append(f"  repeated M{(i * 13 + 5) % count} items = 9;")
        lines.append(f"  optional string name = 10;")
        lines.append("}")
    return "\n".join(lines) + "\n"


def wide_message(fields):
    """One message of `fields` fields of mixed kinds, numbered from 1 around
    the range 19000-19999 that the library keeps for itself."""
    lines = ['syntax = "tvx2";', "package scale.wide;", "", "message Wide {"]
    for f in range(fields):
        number = f + 1 if f + 1 < 19000 else f + 1001
        if f % 10 == 9:
            lines.append(f"  repeated Wide w{f} = {number};")
        else:
            label = "repeated" if f % 7 == 3 else "optional"
            lines.append(f"  {label} {SCALARS[f % len(SCALARS)]} f{f} = {number};")
    lines.append("}")
    return "\n".join(lines) + "\n"


def deep_package(parts):
    """A package of `parts` dotted parts with one small message."""
    package = ".".join(f"p{i}" for i in range(parts))
    return (f'syntax = "tvx2";\npackage {package};\n\n'
            "message Deep {\n  optional int32 a = 1;\n  optional Deep b = 2;\n}\n")


SERIES = [
    ("messages x10 fields", "messages", many_messages, [1000, 2000, 4000, 5000]),
    ("fields of one message", "fields", wide_message, [5000, 20000]),
    ("package parts", "parts", deep_package, [10000, 20000]),
]
QUICK = {"messages": [250, 1000], "fields": [1250, 5000], "parts": [2500, 10000]}


def run(tvxgen, folder, name, flags):
    """Runs tvxgen on one file; returns (wall seconds, CPU seconds, peak KiB)
    or raises."""
    out = os.path.join(folder, "out_" + name)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    args = [tvxgen, "-I", folder] + [flag.replace("{out}", out) for flag in flags] + [name + ".tvx"]
    # The peak of the children so far is a maximum over every child, so each
    # run goes through a fresh intermediate process that reports its own.
    probe = ("import resource,subprocess,sys,time\n"
             "t=time.monotonic()\n"
             "r=subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL,stderr=subprocess.PIPE)\n"
             "d=time.monotonic()-t\n"
             "u=resource.getrusage(resource.RUSAGE_CHILDREN)\n"
             "sys.stderr.buffer.write(r.stderr[-2000:])\n"
             "print(r.returncode,d,u.ru_utime+u.ru_stime,u.ru_maxrss)\n")
    result = subprocess.run([sys.executable, "-c", probe] + args, cwd=folder,
                            capture_output=True, text=True)
    code, seconds, cpu_seconds, peak_kib = result.stdout.split()
    shutil.rmtree(out, ignore_errors=True)
    if code != "0":
        raise RuntimeError(f"tvxgen failed on {name}.tvx ({code}):\n{result.stderr}")
    return float(seconds), float(cpu_seconds), int(peak_kib)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tvxgen", help="the tvxgen binary to time (a Release build, such as "
                                       "build/release/tools/tvxgen/tvxgen; no default)")
    parser.add_argument("--descriptor_out", action="store_true",
                        help="also time --descriptor_out alone (default: --cpp_out only)")
    parser.add_argument("--quick", action="store_true",
                        help="smaller sizes, same ratios of 4 (default: the full sizes)")
    parser.add_argument("--only", choices=[s[1] for s in SERIES],
                        help="run one series (default: every series)")
    parser.add_argument("--keep", metavar="DIR",
                        help="write the schemas to DIR and keep them (default: a temporary "
                             "folder, removed at the end)")
    args = parser.parse_args()
    tvxgen = os.path.abspath(args.tvxgen)

    modes = [("cpp", ["--cpp_out={out}"])]
    if args.descriptor_out:
        modes.append(("desc", ["--descriptor_out={out}"]))

    folder = args.keep or tempfile.mkdtemp(prefix="tvxgen_scale_")
    os.makedirs(folder, exist_ok=True)
    print(f"{'input':<30} {'mode':<5} {'wall s':>8} {'cpu s':>8} {'peak MB':>8} "
          f"{'wall x':>7} {'cpu x':>7} {'mem x':>7} {'size x':>7}")
    try:
        for title, key, make, sizes in SERIES:
            if args.only and key != args.only:
                continue
            if args.quick:
                sizes = QUICK[key]
            for mode, flags in modes:
                first = None
                for size in sizes:
                    name = f"{key}_{size}"
                    with open(os.path.join(folder, name + ".tvx"), "w") as schema:
                        schema.write(make(size))
                    seconds, cpu, peak_kib = run(tvxgen, folder, name, flags)
                    if first is None:
                        first = (size, seconds, cpu, peak_kib)
                    growth = (f"{seconds / max(first[1], 1e-3):7.1f} {cpu / max(first[2], 1e-3):7.1f} "
                              f"{peak_kib / first[3]:7.1f} {size / first[0]:7.1f}")
                    print(f"{f'{size} {title}':<30} {mode:<5} {seconds:8.2f} {cpu:8.2f} "
                          f"{peak_kib / 1024:8.1f} {growth}", flush=True)
    finally:
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
