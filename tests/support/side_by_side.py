"""Runs one test module's tests side by side, each in a process of its own, after the
tests of its class named first (which make what the others reuse): prints each test's
output whole as it ends, the slowest last, and exits 1 if any failed.

  python3 side_by_side.py MODULE FIRST_CLASS [--jobs N]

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
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    options = parser.parse_args()
    sys.path.insert(0, os.getcwd())
    ids = list(test_ids(unittest.defaultTestLoader.loadTestsFromName(options.module)))
    if not ids:
        print("side_by_side: %s has no tests" % options.module)
        return 1
    prefix = "%s.%s." % (options.module, options.first)
    first = [i for i in ids if i.startswith(prefix)]
    rest = [i for i in ids if not i.startswith(prefix)]
    if not first:
        print("side_by_side: %s has no class %s" % (options.module, options.first))
        return 1
    failed = 0
    results = []
    for test_id in first:
        results.append(run(test_id))
        print(results[-1][2], end="", flush=True)
        failed += results[-1][1] != 0
    if not failed:
        with ThreadPoolExecutor(max(1, options.jobs)) as pool:
            for result in pool.map(run, rest):
                results.append(result)
                print(result[2], end="", flush=True)
                failed += result[1] != 0
    for test_id, status, _, took in sorted(results, key=lambda r: r[3]):
        print("%6.1f s  %s  %s" % (took, "ok" if status == 0 else "FAILED", test_id))
    print("side_by_side: %d of %d tests passed" % (len(results) - failed, len(ids)))
    return 1 if failed or len(results) < len(ids) else 0


if __name__ == "__main__":
    sys.exit(main())
