"""Runs one test module's tests side by side, each in a process of its own, after the
tests of its class named first (which make what the others reuse); those of a class named
with --beside need nothing of it and start at once, beside it. Prints each test's output
whole as it ends, the slowest last, and exits 1 if any failed.

  python3 side_by_side.py MODULE FIRST_CLASS [--beside CLASS] [--jobs N]

Run from the module's folder, as `python3 -m unittest` is."""
import argparse
import os
import subprocess
import sys
import time
import unittest
from concurrent.futures import ThreadPoolExecutor


def test_ids(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from test_ids(test)
        else:
            yield test.id()


def run(test_id):
    started = time.monotonic()
    done = subprocess.run([sys.executable, "-m", "unittest", "-v", test_id], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    return test_id, done.returncode, done.stdout, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("module")
    parser.add_argument("first")
    parser.add_argument("--beside")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    options = parser.parse_args()
    sys.path.insert(0, os.getcwd())
    ids = list(test_ids(unittest.defaultTestLoader.loadTestsFromName(options.module)))
    if not ids:
        print("side_by_side: %s has no tests" % options.module)
        return 1
    prefix = "%s.%s." % (options.module, options.first)
    beside_prefix = "%s.%s." % (options.module, options.beside) if options.beside else None
    first = [i for i in ids if i.startswith(prefix)]
    beside = [i for i in ids if beside_prefix and i.startswith(beside_prefix)]
    rest = [i for i in ids if not i.startswith(prefix) and i not in beside]
    if not first:
        print("side_by_side: %s has no class %s" % (options.module, options.first))
        return 1
    if options.beside and not beside:
        print("side_by_side: %s has no class %s" % (options.module, options.beside))
        return 1
    failed = 0
    results = []

    def take(result):
        nonlocal failed
        results.append(result)
        print(result[2], end="", flush=True)
        failed += result[1] != 0

    with ThreadPoolExecutor(max(1, options.jobs)) as pool:
        early = [pool.submit(run, test_id) for test_id in beside]
        for test_id in first:
            take(run(test_id))
        later = [] if failed else [pool.submit(run, test_id) for test_id in rest]
        for future in early + later:
            take(future.result())
    for test_id, status, _, took in sorted(results, key=lambda r: r[3]):
        print("%6.1f s  %s  %s" % (took, "ok" if status == 0 else "FAILED", test_id))
    print("side_by_side: %d of %d tests passed" % (len(results) - failed, len(ids)))
    return 1 if failed or len(results) < len(ids) else 0


if __name__ == "__main__":
    sys.exit(main())
