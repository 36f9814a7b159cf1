#!/usr/bin/env python3
"""The user guide's recipes, run as a user runs them, with the real brantle.exe: the batch
file through cmd, the Makefile with GNU make for Windows (a test peer built from Debian's
source), the VS Code task's command through `cmd /d /c`, and the Send To shortcut's command
line replayed as Explorer starts it, with the file's path added in quotes (Explorer itself
does not run here), and the Linux shell line under Wine; each in a project folder whose path
has a space and non-ASCII letters and in one whose path has neither. Each must deliver the
file, named as it is, to a receiver on loopback.

  test_recipes.py BUILD
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from console_emulator import decode  # noqa: E402
from one_transfer import OneTransfer  # noqa: E402
from wine_prefix import OwnPrefix, windows_path  # noqa: E402

GUIDE = os.path.join(ROOT, "docs", "user-guide.md")
GUIDE_PROGRAM = r"C:\Tools\Brantle\brantle.exe"
# GNU make for Windows, built once for both architectures' tests (the test command builds
# it beside the programs).
GNUMAKE = os.path.join(ROOT, "build", "gnumake")
# Where the Linux recipe keeps it.
GUIDE_LINUX_PROGRAM = "/opt/brantle/brantle.exe"


def recipes():
    """The guide's code blocks of each kind, as written there; the shortcut's location is
    the Send To entry. The Linux section's shell lines are recipes of their own, sh-1 and
    on, each run alone; its settings lines come as "settings"."""
    text = open(GUIDE, encoding="utf-8").read()
    blocks = re.findall(r"```(bat|make|json|shortcut|sh)\n(.*?)```", text, re.S)
    found = {}
    for kind, body in blocks:
        if kind == "sh":
            lines = [line for line in body.splitlines() if line.strip()]
            if any(" reg add " in line for line in lines):
                found.setdefault("settings", lines)
            else:
                for number, line in enumerate(lines, 1):
                    found.setdefault("sh-%d" % number, line)
            continue
        found.setdefault("sendto" if kind == "shortcut" else kind, body)
    return found


def shell_with_wine(folder):
    """A folder for PATH (the prefix's bin, which run_shell_line puts first) where `wine`
    and `winepath` start programs as the tests do."""
    os.makedirs(folder, exist_ok=True)
    # Each name of the guide's lines, and what tools/wine/start is then given before the arguments.
    shims = {"wine": "", "winepath": "winepath "}
    for name, command in shims.items():
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            # This folder leaves PATH first, so that tools/wine/start finds the real wine.
            f.write('#!/bin/sh\nPATH=${PATH#*:} exec %s %s"$@"\n'
                    % (shlex.quote(os.path.join(ROOT, "tools", "wine", "start")), command))
        os.chmod(path, 0o755)


def run_shell_line(wine, line, folder, program, port=None):
    """One line of the Linux section, run by bash in the project folder as written, with the
    program where the test keeps it (and the test's receiver for the guide's address). With
    no display, as over ssh: a box Brantle would show is a line on standard error, and a
    failing line ends."""
    line = line.replace(GUIDE_LINUX_PROGRAM, shlex.quote(program))
    if port is not None:
        line = line.replace("/d 192.168.1.30", "/d 127.0.0.1").replace("/d 4299", "/d %d" % port)
    env = {name: value for name, value in wine.env.items() if name != "DISPLAY"}
    env["PATH"] = os.path.join(os.path.dirname(wine.prefix), "bin") + os.pathsep + os.environ["PATH"]
    return subprocess.run(["bash", "-c", line], cwd=folder, env=env, capture_output=True, timeout=120)


def run_recipe(wine, kind, body, folder, program, build):
    """Writes the recipe into the project folder and runs it as its user would; launch.exe
    answers any box of Brantle's and closes its window, so a failing recipe ends."""
    launch = os.path.join(build, "launcher", "launch.exe")
    cmd = r"C:\windows\system32\cmd.exe"
    body = body.replace(GUIDE_PROGRAM, windows_path(program)).replace(GUIDE_PROGRAM.replace("\\", "\\\\"),
                                                                  windows_path(program).replace("\\", "\\\\"))
    if kind.startswith("sh-"):
        return run_shell_line(wine, body, folder, program)
    if kind == "sendto":
        # Explorer starts the shortcut's target with its arguments and the chosen file.
        target, arguments = re.fullmatch(r'"([^"]+)" (.*)', body.strip()).groups()
        given = '%s "%s"' % (arguments, windows_path(os.path.join(folder, "boot.dol")))
        return wine.run(launch, "--watch", target, given, capture_output=True, timeout=120)
    # BRANTLE in the environment, as `setx` leaves it for the programs started after it.
    env = dict(wine.env, BRANTLE=windows_path(program))
    if kind == "bat":
        path = os.path.join(folder, "send.bat")
        with open(path, "w", newline="\r\n") as f:
            f.write(body)
        return wine.run(launch, "--watch", cmd, '/c ""%s""' % windows_path(path), capture_output=True, timeout=120,
                        env=env)
    if kind == "make":
        with open(os.path.join(folder, "Makefile"), "w") as f:
            f.write(body)
        make = os.path.join(GNUMAKE, "make.exe")
        return wine.run(launch, "--watch", make, "run", cwd=folder, capture_output=True, timeout=120, env=env)
    task = json.loads(body)["tasks"][0]
    shell = task["options"]["shell"]
    command = task["command"].replace("${workspaceFolder}", windows_path(folder))
    return wine.run(launch, "--watch", cmd, " ".join(shell["args"]) + " " + command, capture_output=True,
                    timeout=120)


def run_place(build, place, name, found):
    """Every recipe with Brantle in one place and the project in one folder (a prefix of
    their own, so that each pair runs beside the others): the lines it prints and how many
    failed."""
    lines, failed = [], 0
    with OwnPrefix(build, "recipes-%s-%s" % (place.split()[0].lower(), name.split()[0].lower())) as wine:
        program = os.path.join(build, "src", "brantle.exe")
        if place != "plain":
            # Brantle itself also where a user may keep it: a folder with a blank and a
            # letter outside ASCII, as "Program Files" or "Mes outils ä".
            program = os.path.join(os.path.dirname(wine.prefix), place, "brantle.exe")
            os.makedirs(os.path.dirname(program))
            shutil.copy(os.path.join(build, "src", "brantle.exe"), program)
        shell_with_wine(os.path.join(os.path.dirname(wine.prefix), "bin"))
        folder = os.path.join(os.path.dirname(wine.prefix), "projects", name)
        os.makedirs(folder, exist_ok=True)
        content = os.urandom(4096)
        with open(os.path.join(folder, "boot.dol"), "wb") as f:
            f.write(content)
        shell_lines = sorted(kind for kind in found if kind.startswith("sh-"))
        for kind in ["bat", "make", "json", "sendto", "settings"] + (shell_lines or ["sh-1"]):
            problems = []
            if kind not in found:
                problems.append("the guide has no %s recipe" % kind)
            elif kind == "settings":
                # The guide's reg add lines, with the address and port of a receiver.
                transfer = OneTransfer(timeout=20)
                for line in found[kind]:
                    done = run_shell_line(wine, line, folder, program, transfer.port)
                    if done.returncode != 0:
                        problems.append("%s: exit %d" % (line, done.returncode))
                if "sh-1" in found:
                    done = run_shell_line(wine, found["sh-1"], folder, program)
                    problems += [line for line in done.stderr.decode(errors="replace").splitlines()
                                 if line.startswith("brantle:")]
                arrived = transfer.wait()
                if arrived is None or decode(arrived).get("payload") != content:
                    problems.append("the stored settings did not send the file")
            else:
                transfer = OneTransfer(timeout=20)
                wine.store_settings(Ip="127.0.0.1", Port=str(transfer.port), Args="", Protocol=1)
                done = run_recipe(wine, kind, found[kind], folder, program, build)
                arrived = transfer.wait()
                # launch.exe reports boxes and the window on its output; a shell line's
                # Brantle, with no display, writes its boxes to standard error.
                output = done.stdout + (done.stderr if kind.startswith("sh-") else b"")
                shown = [line for line in output.decode(errors="replace").splitlines()
                         if line.startswith(("box:", "dialog", "brantle:"))]
                if shown:
                    problems.append("shown: %s" % "; ".join(shown))
                if arrived is None:
                    problems.append("nothing arrived")
                else:
                    record = decode(arrived)
                    if record.get("payload") != content or record.get("name") != "boot.dol":
                        problems.append("arrived %r, name %r" % (record.get("protocol"), record.get("name")))
            failed += bool(problems)
            lines.append("%-6s Brantle in %-13s project %-19s %s" % (kind, place, name,
                                                                   "; ".join(problems) or "pass"))
    return lines, failed


def main():
    build = os.path.abspath(sys.argv[1])
    subprocess.run([os.path.join(ROOT, "tests", "peers", "gnumake", "build.sh"), GNUMAKE], check=True)
    found = recipes()
    with ThreadPoolExecutor() as pool:
        pairs = [(place, name) for place in ("plain", "Mes outils ä") for name in ("Homebrew Projekt ä", "plain")]
        results = list(pool.map(lambda pair: run_place(build, *pair, found), pairs))
    total = sum(len(lines) for lines, _ in results)
    failed = sum(count for _, count in results)
    for lines, _ in results:
        print("\n".join(lines))
    print("recipes: %d passed, %d failed" % (total - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
