#!/usr/bin/env python3
"""The benchmark scripts over stand-in programs, and the dataset module they
share (bench_dataset.py: a container with a group, a cut payload): bench_compare.py keeps
files whose datasets share a name apart and pins its programs to the CPU
it is given, bench_callgrind.py --filter
prints no row for a file whose fixtures it leaves out, and its dump reader
counts each executed code line once, for the function it lies in, and
gives each kind of code the costs of its own instructions; each script's
--help says what it does in whole sentences and gives every option its
meaning and default; a dataset file that does not exist is named."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")

# Prints the report kept next to the dataset file named last, as a harness
# program prints its JSON report.
FAKE_PROGRAM = """#!/bin/sh
for argument; do last=$argument; done
cat "$last.$(basename "$0").json"
"""


def write(path, text, executable=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)
    if executable:
        os.chmod(path, 0o755)


def report(rows):
    return json.dumps({"benchmarks": [{"name": n, "bytes_per_second": r} for n, r in rows]})


def dataset_bytes(name, payloads):
    """A dataset container: name (field 1) and payloads (field 3)."""
    out = bytes([0x0A, len(name)]) + name.encode()
    for payload in payloads:
        out += bytes([0x1A, len(payload)]) + payload
    return out


class BenchScriptsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        build = os.path.join(self.root, "build")
        write(os.path.join(build, "benchmarks", "quillrun"), FAKE_PROGRAM, executable=True)
        write(os.path.join(build, "tools", "wirewalk", "wirewalk"), FAKE_PROGRAM, executable=True)
        self.build = build

    def tearDown(self):
        self.dir.cleanup()

    def test_compare_keeps_files_of_one_dataset_name_apart(self):
        files = []
        for index, rate in enumerate([100.0, 300.0]):
            path = os.path.join(self.root, f"copy{index}.tvxb")
            write(path, "")
            fixtures = ["parse_new", "parse_reuse", "parse_newarena", "serialize"]
            write(path + ".quillrun.json", report([(f"d_{f}", rate) for f in fixtures]))
            write(path + ".wirewalk.json", report([("d_wirewalk", 100.0)]))
            files.append(path)
        out_json = os.path.join(self.root, "out.json")
        result = subprocess.run(
            [sys.executable, os.path.join(TOOLS, "bench_compare.py"), "--build-dir", self.build,
             "--repetitions", "1", "--json", out_json] + files,
            capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out_json) as data:
            rows = json.load(data)
        self.assertEqual(sorted(rows), [f"d ({files[0]})", f"d ({files[1]})"])
        self.assertEqual(rows[f"d ({files[0]})"]["ratios"]["parse_new"], 1.0)
        self.assertEqual(rows[f"d ({files[1]})"]["ratios"]["parse_new"], 3.0)

    def test_compare_runs_the_programs_on_the_cpu_it_is_given(self):
        path = os.path.join(self.root, "d.tvxb")
        write(path, "")
        fixtures = ["parse_new", "parse_reuse", "parse_newarena", "serialize"]
        write(path + ".quillrun.json", report([(f"d_{f}", 100.0) for f in fixtures]))
        write(path + ".wirewalk.json", report([("d_wirewalk", 100.0)]))
        # The stand-in walk also records the CPUs it may run on.
        write(os.path.join(self.build, "tools", "wirewalk", "wirewalk"),
              FAKE_PROGRAM.replace("cat ", "grep Cpus_allowed_list /proc/self/status >\"$last.cpus\"\ncat "),
              executable=True)
        cpu = sorted(os.sched_getaffinity(0))[-1]
        command = [sys.executable, os.path.join(TOOLS, "bench_compare.py"), "--build-dir",
                   self.build, "--repetitions", "1"]
        result = subprocess.run(command + ["--cpu", str(cpu), path], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(path + ".cpus") as cpus:
            self.assertEqual(cpus.read().split(), ["Cpus_allowed_list:", str(cpu)])
        # 'auto' pins to one of the CPUs the script may use.
        result = subprocess.run(command + ["--cpu", "auto", path], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(path + ".cpus") as cpus:
            chosen = cpus.read().split()[1]
        self.assertIn(int(chosen), os.sched_getaffinity(0))
        self.assertIn(f"--cpu auto: CPU {chosen} ", result.stderr)
        # A CPU the machine does not have is refused in one line.
        result = subprocess.run(command + ["--cpu", "100000", path], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("--cpu 100000: cannot run there", result.stderr)
        self.assertNotIn("Traceback", result.stderr)

    def test_callgrind_filter_prints_no_row_for_a_file_it_leaves_out(self):
        files = []
        for name in ["first", "second"]:
            path = os.path.join(self.root, f"{name}.tvxb")
            with open(path, "wb") as out:
                out.write(dataset_bytes(name, [b"\x08\x01"]))
            files.append(path)
        # valgrind must exist; the filter keeps every fixture from running.
        bin_dir = os.path.join(self.root, "bin")
        write(os.path.join(bin_dir, "valgrind"), "#!/bin/sh\nexit 1\n", executable=True)
        environment = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
        result = subprocess.run(
            [sys.executable, os.path.join(TOOLS, "bench_callgrind.py"), "--build-dir",
             self.build, "--filter", "^nothing$"] + files,
            capture_output=True, text=True, env=environment)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 2, result.stdout)  # the two header lines
        self.assertNotIn("first", result.stdout)
        self.assertNotIn("second", result.stdout)


class HelpTextTest(unittest.TestCase):
    def test_each_script_says_what_it_does_in_whole_sentences(self):
        for script in ["bench_compare.py", "bench_callgrind.py", "bench_sizes.py",
                       "tvxgen_scale.py"]:
            with self.subTest(script=script):
                result = subprocess.run([sys.executable, os.path.join(TOOLS, script), "--help"],
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                # argparse prints the usage, a blank line, the description,
                # a blank line, then the arguments.
                description = result.stdout.split("\n\n")[1]
                self.assertTrue(description.rstrip().endswith("."), description)

    def test_each_option_and_argument_says_what_it_means_and_its_default(self):
        for script in ["bench_compare.py", "bench_callgrind.py", "bench_sizes.py",
                       "tvxgen_scale.py"]:
            result = subprocess.run([sys.executable, os.path.join(TOOLS, script), "--help"],
                                    capture_output=True, text=True, env=dict(os.environ,
                                                                             COLUMNS="80"))
            self.assertEqual(result.returncode, 0, result.stderr)
            # An entry starts at column 2, its text follows two spaces after
            # the name or on the lines below, indented further.
            sections = result.stdout.split("\n\n")[2:]
            entries = []
            for line in "\n".join(sections).splitlines():
                if line.startswith("  ") and not line.startswith("   "):
                    entries.append(line.strip())
                elif line.startswith("   ") and entries:
                    entries[-1] += "  " + line.strip()
            self.assertGreater(len(entries), 2, result.stdout)
            for entry in entries:
                with self.subTest(script=script, entry=entry):
                    name, _, text = entry.partition("  ")
                    if name.startswith("-h, --help"):
                        continue
                    self.assertTrue(text.strip(), f"{name} has no text")
                    self.assertIn("default", text)

    def test_compare_names_a_dataset_file_that_does_not_exist(self):
        with tempfile.TemporaryDirectory() as root:
            build = os.path.join(root, "build")
            for program in [("benchmarks", "quillrun"), ("tools", "wirewalk", "wirewalk")]:
                write(os.path.join(build, *program), FAKE_PROGRAM, executable=True)
            missing = os.path.join(root, "no_such.tvxb")
            result = subprocess.run(
                [sys.executable, os.path.join(TOOLS, "bench_compare.py"), "--build-dir", build,
                 missing], capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr, f"dataset file {missing}: no such file\n")
            # Without files, a default file the build has not written yet
            # still asks for the build.
            result = subprocess.run(
                [sys.executable, os.path.join(TOOLS, "bench_compare.py"), "--build-dir", build],
                capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertIn("build the release tree first", result.stderr)


sys.path.insert(0, TOOLS)
import bench_dataset  # noqa: E402


class DatasetFormatTest(unittest.TestCase):
    # A container with, before its payloads, a varint field, a fixed64, a
    # group holding a nested group and a length-delimited field, and a
    # fixed32: all of them skipped.
    CONTAINER = (b"\x0a\x01d" + b"\x12\x03a.M" + b"\x20\x96\x01" + b"\x29" + bytes(8) +
                 b"\x2b" + b"\x33\x08\x01\x34" + b"\x0a\x02xy" + b"\x2c" + b"\x3d" + bytes(4) +
                 b"\x1a\x02\x08\x01" + b"\x1a\x00" + b"\x1a\x03\x10\x80\x01")

    def test_a_container_is_read_past_fields_of_every_wire_type(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "d.tvxb")
            with open(path, "wb") as out:
                out.write(self.CONTAINER)
            self.assertEqual(bench_dataset.read_container(path),
                             (b"d", b"a.M", [b"\x08\x01", b"", b"\x10\x80\x01"]))
            # bench_callgrind's reader is this one.
            import bench_callgrind
            self.assertEqual(bench_callgrind.read_dataset(path), ("d", [2, 0, 3]))
            subset = bench_dataset.write_subset(path, 2, tempfile.mkdtemp(dir=folder))
            self.assertEqual(bench_dataset.read_container(subset),
                             (b"d", b"a.M", [b"\x08\x01", b""]))

    def test_broken_containers_are_refused(self):
        cases = {
            "record past the end": b"\x1a\x05\x08",
            "group without its end": b"\x2b\x08\x01",
            "group ended by another": b"\x2b\x34",
            "stray end of group": b"\x2c",
            "varint cut short": b"\x08\x80",
            "fixed64 cut short": b"\x09\x00",
        }
        with tempfile.TemporaryDirectory() as folder:
            for what, data in cases.items():
                with self.subTest(what):
                    path = os.path.join(folder, "bad.tvxb")
                    with open(path, "wb") as out:
                        out.write(data)
                    with self.assertRaises(ValueError):
                        bench_dataset.read_container(path)

    def test_a_payload_is_cut_into_its_top_level_fields(self):
        payload = b"\x08\x01" + b"\x13\x08\x02\x14" + b"\x1a\x01z" + b"\x25" + bytes(4)
        self.assertEqual(bench_dataset.top_level_fields(payload),
                         [b"\x08\x01", b"\x13\x08\x02\x14", b"\x1a\x01z", b"\x25" + bytes(4)])


class CallgrindDumpTest(unittest.TestCase):
    def test_code_lines_belong_to_the_function_they_lie_in(self):
        import bench_callgrind
        # Cost lines give each instruction's address and source line, then
        # its costs. Two instructions of a generated parser on one line (the
        # second with its trailing zero cost left out, as callgrind writes
        # it), a call from it (whose cost line is the call instruction, still
        # in the parser, with the callee's costs), then a runtime function.
        dump = "\n".join([
            "positions: instr line",
            "events: Ir I1mr",
            "fn=benchmarks::m::A::ParseFields(char const*)",
            "0x1000 7 3 1",
            "0x1010 7 2",
            "cfn=malloc",
            "calls=4 0x9000",
            "0x1040 8 1 1",
            "fn=veltra::tarvex::internal::ExtensionSet::Insert(int)",
            "0x2000 0 5 2",
            "fn=benchmarks::m::A::ByteSize() const",
            "0x3000 0 1",
            "fn=benchmarks::m::A::WriteFields(unsigned char*) const",
            "0x3040 0 1",
            "fn=benchmarks::m::A::MergeFromSame(benchmarks::m::A const&)",
            "0x3080 0 1",
            "summary: 14",
            ""])
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "cg.out.1")
            write(path, dump)
            instructions, iterations, mallocs, _, lines, family_events = (
                bench_callgrind.parse_dump(path, r"ParseFromString\("))
        self.assertEqual((instructions, iterations, mallocs), (14, 0, 4))
        self.assertEqual(lines, {0x1000 >> 6: "ParseFields", 0x1040 >> 6: "ParseFields",
                                 0x2000 >> 6: "extensions", 0x3000 >> 6: "ByteSize",
                                 0x3040 >> 6: "WriteFields", 0x3080 >> 6: "other generated"})
        # The callee's costs on the call's line are not the parser's own.
        self.assertEqual(family_events["ParseFields"], {"Ir": 5, "I1mr": 1})
        self.assertEqual(family_events["extensions"], {"Ir": 5, "I1mr": 2})


if __name__ == "__main__":
    unittest.main()
