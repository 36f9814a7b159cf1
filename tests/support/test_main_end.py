"""A test program whose tests all passed but that leaves a thread running fails, and says
why where ctest shows it.
  test_main_end.py PROGRAM.exe"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
done = subprocess.run([os.path.join(ROOT, "tools", "wine", "exec"), sys.argv[1]], capture_output=True, text=True,
                      timeout=120)
print(done.stdout, done.stderr, sep="\n")
problems = []
if "[  PASSED  ] 1 test" not in done.stdout:
    problems.append("its one test did not pass")
if "threads are still running" not in done.stderr:
    problems.append("it did not say that a thread was still running")
if done.returncode == 0:
    problems.append("it exited 0")
print("test_main_end: " + ("; ".join(problems) or "the program failed as it should"))
sys.exit(1 if problems else 0)
