"""tools/release/release as a maintainer runs it: signed from a PKCS#12 file in the current and the
older format and from a SoftHSM2 token, with and without timestamps from a loopback
authority, each timestamp verified; every bad certificate, password, PIN, version, timestamp
server (silent, refusing, failing, lying) or output folder is refused in one line before
anything is built, with the output folder untouched; each check of the exes refuses a
planted bad one; stopped while it builds or publishes, it leaves nothing of its own; the
secret shows on no command line, in no other program's environment and in no file; the
same commit gives the same zips. One test builds; the others take its builds
(--reuse-builds), so they can run side by side (tests/support/side_by_side.py)."""
import fcntl
import glob
import http.server
import os
import pty
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [os.path.join(ROOT, "tests", "support"), os.path.join(ROOT, "tools", "release"), os.path.join(ROOT, "tools", "release", "rehearsal")]
from pki import Pki, SOFTHSM_MODULE  # noqa: E402
from timestamp_authority import TimestampAuthority  # noqa: E402
import shipping  # noqa: E402

RELEASE = os.path.join(ROOT, "tools", "release", "release")
VERIFY = os.path.join(ROOT, "tools", "release", "verify")
# SHA256SUMS made anew for every package of a release folder, as the release makes it.
SUM_PACKAGES = "sha256sum brantle-*.zip brantle-*.msi brantle_*.deb brantle-*.tar.gz >SHA256SUMS"
PASSWORD = "throwaway-Pa55-for-the-test"
PIN = "48151623"
CONTENTS = set(shipping.NAMES)
# Long after every test certificate has expired.
LATER = str(int(time.mktime((2051, 1, 1, 0, 0, 0, 0, 0, 0))))
pki = None
work = None
# The programs these tests stop with Ctrl+C must take it as from a terminal: a test command
# started in the background of a script hands SIGINT on ignored, and bash cannot trap a
# signal that it started with ignored.
signal.signal(signal.SIGINT, signal.default_int_handler)


def setUpModule():
    global pki, work
    work = tempfile.TemporaryDirectory()
    pki = Pki(work.name)
    pki.issue("inter", "Brantle test intermediate", "root", "ca_cert")
    pki.issue("signer", "Brantle test signing", "inter", "code_signing", end="20491231235959Z")
    pki.issue("other", "Another signer", "inter", "code_signing")
    pki.issue("expired", "Expired signer", "inter", "code_signing", end="20250101000000Z")
    pki.issue("future", "Future signer", "inter", "code_signing", start="20400101000000Z")
    pki.issue("server", "Server only", "inter", "server_only")
    pki.issue("tsa", "Brantle test timestamps", "root", "timestamping")
    pki.issue("notsa", "Not a timestamp authority", "root", "server_only")
    pki.issue("nousage", "A timestamp signer of no usage", "root", "no_usage")
    pki.issue("softtsa", "A timestamp signer whose usage is not critical", "root", "timestamping_not_critical")


def tearDownModule():
    work.cleanup()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def snapshot(folder):
    """Every file under folder with its bytes and time, to show it was left as it was."""
    seen = {}
    for base, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(base, name)
            seen[os.path.relpath(path, folder)] = (read(path), os.stat(path).st_mtime_ns)
    return seen


def release(out, *options, env=None, prefix=(), reuse=True, program=RELEASE):
    """A release in a TMPDIR of its own, which must hold nothing of it afterwards."""
    env = dict(os.environ if env is None else env)
    if "TMPDIR" not in env:
        env["TMPDIR"] = tempfile.mkdtemp(dir=work.name)
    done = subprocess.run([*prefix, program, "--local", "--out", out, *(["--reuse-builds"] if reuse else []),
                           *options], env=env, capture_output=True, text=True)
    assert not staging_left(env["TMPDIR"]), "a staging folder was left"
    return done


def staging_left(folder):
    return glob.glob(os.path.join(folder, "brantle-release.*"))


def own_lines(err):
    """The release's lines on standard error. A signal sent to the whole group also ends
    the child that runs then, and bash reports that child by the signal's name
    ("Hangup", "Terminated"); that line is bash's, not the release's."""
    return [line for line in err.strip().splitlines()
            if not re.fullmatch(r"(.*: line \d+: +\d+ )?(Hangup|Terminated)\b.*", line)]


def reached(running, path):
    """Waits up to a minute for path to appear while the process runs; whether it did."""
    for _ in range(1200):
        if os.path.exists(path) or running.poll() is not None:
            break
        time.sleep(0.05)
    return os.path.exists(path)


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("BRANTLE_SIGN_")}
    env.update(extra)
    return env


def written(path, text):
    with open(path, "w") as f:
        f.write(text)
    return path


def written_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def shim(folder, name, script):
    """A program of that name in folder, which goes in front of PATH."""
    path = written(os.path.join(folder, name), script)
    os.chmod(path, 0o755)
    return path


def exes(out, folder):
    """The exe of each zip in out, written into folder, by architecture name."""
    found = {}
    for suffix in ("win64", "win32"):
        names = [n for n in os.listdir(out) if n.endswith(suffix + ".zip")]
        assert len(names) == 1, names
        with zipfile.ZipFile(os.path.join(out, names[0])) as archive:
            assert set(archive.namelist()) == CONTENTS, archive.namelist()
            # Windows line ends in every text file, for Notepad before Windows 10.
            for name in CONTENTS - {"brantle.exe", "dialog.png"}:
                text = archive.read(name)
                assert b"\n" in text and text.count(b"\n") == text.count(b"\r\n"), name
            found[suffix] = os.path.join(folder, suffix + ".exe")
            with open(found[suffix], "wb") as f:
                f.write(archive.read("brantle.exe"))
    return found


def trusting(*options):
    """Timestamp options with the test authority's root trusted."""
    return [*options, "--timestamp-ca", pki.pem("root")]


def verify(exe, *options):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", pki.pem("root"), "-in", exe, *options],
                          capture_output=True, text=True)


class Outputs(unittest.TestCase):
    def out_folder(self, folder):
        """An output folder that already holds a user's files, none of them the release's."""
        out = os.path.join(folder, "out")
        os.makedirs(os.path.join(out, "older"))
        written(os.path.join(out, "notes.txt"), "mine\n")
        written(os.path.join(out, "older", "brantle-4.9-win64.zip"), "an earlier release\n")
        return out

    def assert_published(self, out, before, done):
        self.assertEqual(done.returncode, 0, done.stderr)
        after = snapshot(out)
        for name, value in before.items():
            self.assertEqual(after.get(name), value, name + " was changed")
        added = set(after) - set(before)
        self.assertEqual(len(added), 7, added)
        self.assertIn("SHA256SUMS", added)
        self.assertEqual(len([name for name in added if name.endswith(".msi")]), 2, added)
        deb = r"brantle_%s~local_\w+\.deb" % re.escape(shipping.version())
        self.assertEqual(len([name for name in added if re.fullmatch(deb, name)]), 1, added)
        self.assertEqual(len([name for name in added if re.fullmatch(r"brantle-.*-linux-\w+\.tar\.gz", name)]), 1,
                         added)
        sums = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=out, capture_output=True, text=True)
        self.assertEqual(sums.returncode, 0, sums.stdout + sums.stderr)
        self.assertEqual(len(sums.stdout.splitlines()), 6, "the zips, the installers and the Linux packages are listed")

    def assert_native_packages_install(self, out, folder):
        """The Debian package installs with dpkg, its dependencies met by this machine's
        packages, and goes again without a trace; the tarball holds the same program. dpkg
        works on a root of the test's own with a copy of this machine's package list, so
        that neither a Brantle of the machine's own nor another test run's is touched."""
        program = read(os.path.join(ROOT, "build", "release-a", "linux", "brantle"))
        deb = glob.glob(os.path.join(out, "brantle_*.deb"))[0]
        self.assertEqual(os.geteuid(), 0, "dpkg installs as root only")
        root = os.path.join(folder, "root")
        admin = os.path.join(root, "var", "lib", "dpkg")
        for sub in ("info", "updates"):
            os.makedirs(os.path.join(admin, sub))
        shutil.copy("/var/lib/dpkg/status", admin)
        written(os.path.join(admin, "available"), "")
        dpkg = ["dpkg", "--root=" + root]
        done = subprocess.run([*dpkg, "-i", deb], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(read(os.path.join(root, "usr", "bin", "brantle")), program)
        # Each file as a package's should be: the program for all to run, the rest for all
        # to read, none for others to write, all root's.
        modes = {line.split()[-1]: line.split()[:2] for line in
                 subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout.splitlines()}
        self.assertEqual(modes["./usr/bin/brantle"], ["-rwxr-xr-x", "root/root"])
        self.assertEqual({mode for path, (mode, _) in modes.items() if not path.endswith("/") and path != "./usr/bin/brantle"},
                         {"-rw-r--r--"})
        self.assertEqual({owner for _, owner in modes.values()}, {"root/root"})
        version = subprocess.run([os.path.join(root, "usr", "bin", "brantle"), "--version"], capture_output=True,
                                 text=True)
        self.assertEqual(version.stdout, "brantle %s\n" % shipping.version())
        page = subprocess.run(["man", "-M", os.path.join(root, "usr", "share", "man"), "-w", "brantle"],
                              capture_output=True, text=True)
        self.assertEqual(page.stdout.strip(), os.path.join(root, "usr", "share", "man", "man1", "brantle.1.gz"))
        listed = subprocess.run([*dpkg, "-L", "brantle"], capture_output=True, text=True).stdout.split()
        self.assertIn("/usr/share/doc/brantle/copyright", listed)
        removed = subprocess.run([*dpkg, "--purge", "brantle"], capture_output=True, text=True)
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertEqual([path for path in listed if os.path.lexists(root + path) and not os.path.isdir(root + path)],
                         [], "files left behind")
        self.assertFalse(os.path.exists(os.path.join(root, "usr")), "its folders are gone too")

        tarball = glob.glob(os.path.join(out, "brantle-*-linux-*.tar.gz"))[0]
        unpacked = os.path.join(folder, "unpacked")
        os.makedirs(unpacked)
        subprocess.run(["tar", "-xzf", tarball, "-C", unpacked], check=True)
        top = os.listdir(unpacked)
        self.assertEqual(len(top), 1, top)
        files = sorted(os.listdir(os.path.join(unpacked, top[0])))
        self.assertEqual(files, ["LICENSE.txt", "brantle", "brantle.1", "user-guide.md"])
        self.assertEqual(read(os.path.join(unpacked, top[0], "brantle")), program)

    def authority(self, folder, **options):
        """A timestamp authority on loopback with the test PKI's timestamping certificate."""
        os.makedirs(folder, exist_ok=True)
        authority = TimestampAuthority(folder, pki.pem("tsa"), pki.key("tsa"), chain=pki.chain("tsa", "root"),
                                       **options)
        self.addCleanup(authority.close)
        return authority

    def redirecting_server(self):
        """A server that answers every request with a redirect elsewhere; its address."""
        class Redirect(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                self.send_response(301)
                self.send_header("Location", "http://127.0.0.1:1/")
                self.end_headers()

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Redirect)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return "http://127.0.0.1:%d/" % server.server_address[1]


class Builds(Outputs):
    """The one release that builds; the others take its trees."""

    def test_unsigned_builds_give_the_same_bytes_run_after_run(self):
        with tempfile.TemporaryDirectory() as folder:
            # The environment's compiler settings never reach the build: each cmake the
            # release runs notes what it would build with, and fails.
            seen = os.path.join(folder, "seen")
            noting = os.path.join(folder, "noting")
            os.makedirs(noting)
            shim(noting, "cmake", """#!/bin/bash
[ "$1" = --version ] && exec /usr/bin/cmake "$@"
env | grep -E '^(CFLAGS|CXXFLAGS|CPPFLAGS|LDFLAGS|RCFLAGS|CC|CXX)=' >>%s
echo "$*" >>%s.args
exit 1
""" % (shlex.quote(seen), shlex.quote(seen)))
            done = release(os.path.join(folder, "flags"), reuse=False, env=clean_env(
                PATH=noting + ":" + os.environ["PATH"], CFLAGS="-O0", CXXFLAGS="-O0 -DPLANTED", CPPFLAGS="-DPLANTED",
                LDFLAGS="-s", RCFLAGS="-DPLANTED", CC="cc", CXX="clang++"))
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn("the build failed", done.stderr)
            self.assertTrue(os.path.exists(seen + ".args"), "cmake was run")
            self.assertFalse(os.path.exists(seen) and read(seen), read(seen) if os.path.exists(seen) else "")

            # make catches Ctrl+C and ends with a status of its own, so bash takes the
            # signal as handled: a cmake whose build ends so is a stop all the same.
            shims = os.path.join(folder, "shims")
            os.makedirs(shims)
            shim(shims, "cmake", """#!/bin/bash
[ "$1" != --build ] || { echo "gmake: *** [Makefile:260: brantle] Interrupt"; exit 2; }
exec /usr/bin/cmake "$@"
""")
            interrupted = release(os.path.join(folder, "interrupted"), reuse=False,
                                  env=clean_env(PATH=shims + ":" + os.environ["PATH"]))
            self.assertEqual(interrupted.returncode, 130, interrupted.stderr)
            self.assertEqual(own_lines(interrupted.stderr), ["release: stopped by SIGINT; nothing of this release is "
                                                             "left in %s or build/" % os.path.join(folder, "interrupted")])
            self.assertFalse(os.path.exists(os.path.join(ROOT, "build", "release-a", "x64")))

            # Stopped while it builds, a release takes its half-made tree with it.
            first = os.path.join(ROOT, "build", "release-a", "x64")
            shutil.rmtree(first, ignore_errors=True)
            running = subprocess.Popen([RELEASE, "--local", "--out", os.path.join(folder, "stopped")], text=True,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True,
                                       env=clean_env(TMPDIR=tempfile.mkdtemp(dir=folder)))
            reached(running, os.path.join(first, "CMakeCache.txt"))
            os.killpg(running.pid, signal.SIGINT)
            _, err = running.communicate(timeout=60)
            self.assertEqual(running.returncode, 130, err)
            self.assertIn("stopped by SIGINT", err)
            self.assertFalse(os.path.exists(first), "the half-made tree is gone")
            self.assertFalse(os.path.exists(os.path.join(folder, "stopped")))
            # The builds run side by side, each in a session of its own: none is left running.
            left = subprocess.run(["pgrep", "-af", os.path.join(ROOT, "build", "release-")], capture_output=True,
                                  text=True).stdout
            self.assertEqual(left, "")
            self.assertEqual([tree for copy in "ab" for tree in glob.glob(os.path.join(ROOT, "build", "release-" + copy, "*"))
                              if not os.path.exists(os.path.join(tree, "release-stamp"))], [], "a half-made tree is left")

            out = self.out_folder(folder)
            before = snapshot(out)
            # The work tree as the release finds it at its start.
            changed = subprocess.run(["git", "-C", ROOT, "diff", "--quiet", "HEAD", "--"]).returncode != 0
            done = release(out, env=clean_env(), reuse=False)
            self.assert_published(out, before, done)
            self.assertIn("UNSIGNED", done.stdout)
            self.assertIn("identical bytes (here)", done.stdout)
            self.assertIn(", LOCAL BUILD from a changed work tree" if changed else
                          ", LOCAL BUILD (marked local; the work tree is as committed)", done.stdout)
            self.assert_native_packages_install(out, folder)
            last_build = {arch: read(os.path.join(ROOT, "build", "release-a", arch, "src", "brantle.exe"))
                          for arch in ("x64", "x86")}
            for (arch, suffix) in (("x64", "win64"), ("x86", "win32")):
                self.assertEqual(read(exes(out, folder)[suffix]), last_build[arch])
            # A second run into the same folder refuses to overwrite the first one's files.
            again = release(out, env=clean_env(), reuse=False)
            self.assertEqual(again.returncode, 1)
            self.assertIn("already holds", again.stderr)

            # The trees are reused only while their stamps match the sources. A release
            # that wants to build cannot while another uses the trees: this test holds
            # the lock as such a release, so a refusal shows that it would have built.
            stamp = os.path.join(ROOT, "build", "release-b", "x86", "release-stamp")
            kept = read(stamp)
            with open(os.path.join(ROOT, "build", "release.lock"), "w") as lock:
                fcntl.flock(lock, fcntl.LOCK_SH)
                reused = release(os.path.join(folder, "reused"), env=clean_env())
                self.assertEqual(reused.returncode, 0, reused.stderr)
                self.assertIn("(by an earlier release from the same sources)", reused.stdout)
                try:
                    with open(stamp, "wb") as f:
                        f.write(kept.replace(kept[:8], b"00000000"))
                    stale = release(os.path.join(folder, "stale"), env=clean_env())
                finally:
                    with open(stamp, "wb") as f:
                        f.write(kept)
                self.assertEqual(stale.returncode, 1, stale.stdout)
                self.assertIn("another release is running in this checkout", stale.stderr)


class Refusals(Outputs):
    """Refused before anything is built: these need no builds, and run beside them."""

    def test_bad_inputs_are_refused_in_one_line_before_anything_is_built(self):
        with tempfile.TemporaryDirectory() as folder:
            out = self.out_folder(folder)
            good, legacy = pki.p12("signer", PASSWORD), pki.p12("signer", PASSWORD, legacy=True)
            damaged = written(os.path.join(folder, "damaged.p12"), "not a certificate")
            truncated = os.path.join(folder, "truncated.p12")
            with open(truncated, "wb") as f:
                f.write(read(good)[:700])
            pin_file = written(os.path.join(folder, "pin"), PIN + "\n")
            token_env, uri = pki.token("signer", PIN)
            token = ["--pkcs11-module", SOFTHSM_MODULE, "--key", uri, "--cert-chain", pki.chain("signer", "inter")]
            # Two keys of one label, each with its id; and a module with no token at all.
            twins_env, twins_uri = pki.token("signer", PIN, label="twins", twins=("other",))
            empty_hsm = written(os.path.join(folder, "empty-softhsm2.conf"),
                                "directories.tokendir = %s\nobjectstore.backend = file\n" % tempfile.mkdtemp(dir=work.name))
            # The authorities keep their files (serial numbers) apart from the folder watched.
            served = tempfile.mkdtemp(dir=work.name)
            redirecting = self.redirecting_server()
            silent = self.authority(served, silent=True)
            liars = {lie: self.authority(os.path.join(served, lie), lie=lie, signer=(pki.pem("notsa"), pki.key("notsa")))
                     for lie in ("other", "signer", "garbage", "stale")}
            # Signers that pass osslsigncode's verification but are no timestamp authority.
            unfit = {name: self.authority(os.path.join(served, name), lie="signer", signer=(pki.pem(name), pki.key(name)))
                     for name in ("nousage", "softtsa")}
            failing = self.authority(os.path.join(served, "failing"), answers=0)
            good_authority = self.authority(os.path.join(served, "good"))
            stopped = os.path.join(folder, "stopped")
            os.makedirs(stopped)
            written(os.path.join(stopped, ".brantle-%s-local-win32.msi.release-part" % shipping.version()), "half\n")
            # A tree whose version has a fourth part, with the real tools.
            four = os.path.join(folder, "four")
            os.makedirs(four)
            os.symlink(os.path.join(ROOT, "tools"), os.path.join(four, "tools"))
            written(os.path.join(four, "CMakeLists.txt"), "project(Brantle VERSION 5.0.0.1 LANGUAGES C CXX RC)\n")
            # SoftHSM2 never locks a PIN: an osslsigncode that answers as it does for a
            # locked one, in front of the real one.
            locked = tempfile.mkdtemp(dir=work.name)
            shim(locked, "osslsigncode", """#!/bin/bash
case " $* " in *" -pkcs11module "*)
  echo 'Login failed'; echo '40E7F1A1:error:8000001A:PKCS#11 module:pkcs11_login:PIN locked:p11_slot.c:136:'; exit 1 ;;
esac
exec /usr/bin/osslsigncode "$@"
""")
            # This machine's programs but pkcs11-tool.
            no_tool = tempfile.mkdtemp(dir=work.name)
            for name in os.listdir("/usr/bin"):
                if name != "pkcs11-tool":
                    os.symlink(os.path.join("/usr/bin", name), os.path.join(no_tool, name))
            no_tool_path = ":".join([no_tool] + [part for part in os.environ["PATH"].split(":")
                                                 if os.path.realpath(part) != "/usr/bin"])
            busy = os.path.join(folder, "busy")
            os.makedirs(busy)
            written(os.path.join(busy, "SHA256SUMS"), "someone's\n")
            as_file = written(os.path.join(folder, "a-file"), "x")
            env = clean_env(BRANTLE_SIGN_PASSWORD=PASSWORD)
            cases = [
                (["--cert", good], clean_env(BRANTLE_SIGN_PASSWORD="wrong"), "password does not open"),
                (["--cert", legacy], clean_env(BRANTLE_SIGN_PASSWORD="wrong"), "password does not open"),
                (["--cert", good], clean_env(BRANTLE_SIGN_PASSWORD=""), "password is empty"),
                (["--cert", good], clean_env(), "needs its password"),
                (["--cert", damaged], env, "cannot read"),
                (["--cert", truncated], env, "cannot read"),
                (["--cert", os.path.join(folder, "missing.p12")], env, "cannot read the certificate"),
                (["--cert", pki.p12("signer", PASSWORD, with_key=False)], env, "no private key"),
                (["--cert", pki.p12("expired", PASSWORD)], env, "has expired: valid from Jan  1 00:00:00 2020"),
                (["--cert", pki.p12("future", PASSWORD)], env, "not valid yet: valid from Jan  1 00:00:00 2040"),
                (["--cert", pki.p12("server", PASSWORD)], env, "does not allow code signing"),
                (token + ["--pin-file", written(os.path.join(folder, "bad-pin"), "1111")], token_env,
                 "refused the PIN"),
                (token, dict(token_env, BRANTLE_SIGN_PIN=""), "PIN is empty"),
                (token + ["--pin-file", pin_file], dict(token_env, PATH=no_tool_path), "pkcs11-tool is missing"),
                (token + ["--pin-file", pin_file], dict(token_env, PATH=locked + ":" + os.environ["PATH"]),
                 "the token's PIN is locked"),
                (["--pkcs11-module", SOFTHSM_MODULE, "--key", uri.replace("token=brantle", "token=unplugged"),
                  "--cert-chain", pki.chain("signer", "inter"), "--pin-file", pin_file], token_env,
                 'no token named "unplugged"'),
                # A name is the whole of a token's label, never a part of it.
                (["--pkcs11-module", SOFTHSM_MODULE, "--key", uri.replace("token=brantle", "token=brant"),
                  "--cert-chain", pki.chain("signer", "inter"), "--pin-file", pin_file], token_env,
                 'no token named "brant"'),
                (["--pkcs11-module", SOFTHSM_MODULE, "--key", uri.replace("object=signer", "object=nobody"),
                  "--cert-chain", pki.chain("signer", "inter"), "--pin-file", pin_file], token_env, "no private key"),
                (["--pkcs11-module", SOFTHSM_MODULE, "--key", uri, "--cert-chain", pki.chain("other", "inter"),
                  "--pin-file", pin_file], token_env, "does not match"),
                (["--pkcs11-module", damaged, "--key", uri, "--cert-chain", pki.chain("signer", "inter"), "--pin-file",
                  pin_file], token_env, "cannot be loaded"),
                (["--pkcs11-module", SOFTHSM_MODULE, "--key", "signer", "--cert-chain", pki.chain("signer", "inter"),
                  "--pin-file", pin_file], token_env, "pkcs11: URI"),
                (token + ["--pin-file", pin_file], dict(token_env, SOFTHSM2_CONF=empty_hsm), "no token at "),
                (["--pkcs11-module", SOFTHSM_MODULE, "--key", twins_uri, "--cert-chain", pki.chain("signer", "inter"),
                  "--pin-file", pin_file], twins_env, 'holds 2 keys labelled "signer" (ids 01, 02)'),
                (token + ["--pin-file", pin_file], dict(token_env, OPENSSL_ENGINES=folder), "PKCS#11 engine is missing"),
                (["--pkcs11-module", SOFTHSM_MODULE, "--key", uri, "--cert-chain", pki.chain("inter", "signer"),
                  "--pin-file", pin_file], token_env, "starts with the authority CN=Brantle test intermediate"),
                (["--pkcs11-module", SOFTHSM_MODULE, "--key", uri, "--cert-chain", pki.chain("signer", "root"),
                  "--pin-file", pin_file], token_env, "is out of order or incomplete"),
                (["--pkcs11-module", SOFTHSM_MODULE, "--key", uri, "--cert-chain", pki.chain("signer"),
                  "--pin-file", pin_file], token_env, "lacks the intermediate that issued"),
                (["--cert", good, "--timestamp", silent.url, "--timestamp-wait", "2"], env, "no answer within 2 s"),
                (["--cert", good, "--timestamp", "http://127.0.0.1:1/", "--timestamp-wait", "2"], env,
                 "(connection refused)"),
                (["--cert", good, "--timestamp", redirecting, "--timestamp-wait", "2"], env,
                 "it redirects the request elsewhere, which is not followed"),
                (["--cert", good, "--timestamp", failing.url.replace("http://", "https://"), "--timestamp-wait", "2"],
                 env, "an https address of a plain http server (give http://)"),
                (["--cert", good] + trusting("--timestamp", liars["other"].url), env, "does not verify"),
                (["--cert", good] + trusting("--timestamp", liars["signer"].url), env, "does not verify"),
                (["--cert", good] + trusting("--timestamp", liars["garbage"].url), env, "not an RFC 3161 timestamp"),
                (["--cert", good] + trusting("--timestamp", unfit["nousage"].url), env,
                 "signed by CN=A timestamp signer of no usage, whose certificate does not have timeStamping"),
                (["--cert", good] + trusting("--timestamp", unfit["softtsa"].url), env,
                 "signed by CN=A timestamp signer whose usage is not critical, whose certificate"),
                (["--cert", good] + trusting("--timestamp", liars["stale"].url), env, "not now"),
                (["--cert", good] + trusting("--timestamp", failing.url), env, "answered HTTP 500"),
                # This machine's authorities do not include the test's own.
                (["--cert", good, "--timestamp", good_authority.url], env, "not from an authority in /etc/ssl"),
                (["--cert", good, "--timestamp", good_authority.url, "--timestamp-ca", os.path.join(folder, "none")],
                 env, "cannot read the timestamp authorities"),
                (["--timestamp", silent.url], clean_env(), "needs a certificate"),
                # Each option's own bounds and company.
                (["--cert", good, "--timestamp", good_authority.url, "--timestamp-wait", "0"], env,
                 "--timestamp-wait takes whole seconds, 1 or more"),
                (["--cert", good, "--timestamp", good_authority.url, "--timestamp-wait", "1.5"], env,
                 "--timestamp-wait takes whole seconds, 1 or more"),
                (["--cert", good, "--timestamp-wait"], env, "--timestamp-wait needs a value"),
                (["--sign"], clean_env(), "unknown option --sign"),
                (token + ["--cert", good, "--pin-file", pin_file], env, "not both"),
                (["--pkcs11-module", SOFTHSM_MODULE, "--key", uri, "--pin-file", pin_file], token_env,
                 "needs --pkcs11-module, --key and --cert-chain together"),
                (token, clean_env(), "a token needs its PIN"),
                (["--password-file", pin_file], clean_env(), "--password-file goes with --cert"),
                (["--out", busy], clean_env(), "already holds SHA256SUMS"),
                (["--out", as_file], clean_env(), "is not a folder"),
                (["--out", stopped], clean_env(), "left by a release that was stopped"),
                ([], clean_env(), "has a fourth part"),
            ]
            for options, case_env, words in cases:
                with self.subTest(options=options, words=words):
                    before = snapshot(folder)
                    program = os.path.join(four, "tools", "release", "release") if words == "has a fourth part" else RELEASE
                    done = release(out, *options, env=case_env, program=program)
                    self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                    lines = done.stderr.strip().splitlines()
                    self.assertEqual(len(lines), 1, done.stderr)
                    self.assertIn(words, lines[0])
                    self.assertNotIn("brantle.exe", done.stdout, "it built before refusing")
                    self.assertEqual(snapshot(folder), before)
                    self.assertNotIn(PASSWORD, done.stdout + done.stderr)


class Release(Outputs):
    def assert_timestamped(self, exe):
        later = verify(exe, "-TSA-CAfile", pki.pem("root"), "-time", LATER)
        text = later.stdout + later.stderr
        self.assertIn("Timestamp Server Signature verification: ok", text)
        self.assertIn("Signature verification: ok", text)
        self.assertEqual(later.returncode, 0, text)

    def assert_secret_kept(self, secret, trace, temp):
        """The trace of every program the release started, with its arguments and
        environment, shows the secret only in the release's own start, and no file left
        under temp holds it."""
        with open(trace, errors="replace") as f:
            executed = f.read().splitlines()
        self.assertTrue(any('execve("/usr/bin/cmake"' in line for line in executed))
        self.assertTrue(any("-readpass" in line for line in executed))
        leaks = [line.split(", [")[0] for line in executed
                 if secret in line and not line.split(", [")[1].startswith('"bash", "%s' % RELEASE)
                 and RELEASE + '", ["' + RELEASE not in line]
        self.assertEqual(leaks, [])
        for base, _, files in os.walk(temp):
            for name in files:
                self.assertNotIn(secret.encode(), read(os.path.join(base, name)))

    def assert_all_timestamped(self, out, folder):
        """Both exes and both installers."""
        for signed in list(exes(out, folder).values()) + [os.path.join(out, n) for n in os.listdir(out)
                                                          if n.endswith(".msi")]:
            self.assert_timestamped(signed)

    def test_an_older_format_certificate_signs_and_timestamps_with_its_secret_kept_to_a_pipe(self):
        with tempfile.TemporaryDirectory() as folder:
            out = self.out_folder(folder)
            before = snapshot(out)
            authority = self.authority(folder)
            temp = os.path.join(folder, "tmp")
            os.mkdir(temp)
            trace = os.path.join(folder, "exec.trace")
            # Every program the release starts, with its arguments and environment.
            liar = self.authority(os.path.join(folder, "liar"), lie="other")
            done = release(out, "--cert", pki.p12("signer", PASSWORD, legacy=True, extra=["inter"]),
                           *trusting("--timestamp", "http://127.0.0.1:1/", "--timestamp", liar.url, "--timestamp",
                                     authority.url),
                           env=clean_env(BRANTLE_SIGN_PASSWORD=PASSWORD, TMPDIR=temp),
                           prefix=["strace", "--seccomp-bpf", "-f", "-qq", "-e", "trace=execve", "-v", "-s", "100000", "-o", trace])
            self.assert_published(out, before, done)
            self.assertIn("signed with the certificate of CN = Brantle test signing, timestamped", done.stdout)
            self.assert_secret_kept(PASSWORD, trace, temp)
            self.assert_all_timestamped(out, folder)
            self.assertEqual(liar.requests, 1, "its timestamp was refused once, and it was not asked again")

    def test_the_same_commit_signed_without_a_timestamp_gives_the_same_zips(self):
        with tempfile.TemporaryDirectory() as folder:
            runs = []
            # The password file with Unix line ends, with Windows ones after a BOM as Notepad
            # saves it, and the password in the environment with a line end after it: each as
            # typed.
            cert = pki.p12("signer", PASSWORD, extra=["inter"])
            for run, text, env in (("one", PASSWORD + "\n", None), ("two", "\ufeff" + PASSWORD + "\r\n", None),
                                   ("three", None, PASSWORD + "\r\n")):
                out = os.path.join(folder, run)
                if text is None:
                    done = release(out, "--cert", cert, env=clean_env(BRANTLE_SIGN_PASSWORD=env))
                else:
                    password_file = written_bytes(os.path.join(folder, "password-" + run), text.encode())
                    done = release(out, "--cert", cert, "--password-file", password_file, env=clean_env())
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn("without a timestamp", done.stdout)
                runs.append({name: read(os.path.join(out, name)) for name in os.listdir(out)})
            self.assertEqual(runs[0], runs[1])
            self.assertEqual(runs[0], runs[2])
            for exe in exes(os.path.join(folder, "one"), folder).values():
                self.assertEqual(verify(exe).returncode, 0)
                # Without a timestamp the signature is not trusted once the certificate has expired.
                later = verify(exe, "-TSA-CAfile", pki.pem("root"), "-time", LATER)
                self.assertNotIn("Timestamp Server Signature verification: ok", later.stdout)
                self.assertNotEqual(later.returncode, 0)

    def test_a_key_on_a_token_signs_with_a_chain_trusted_through_its_root_only(self):
        with tempfile.TemporaryDirectory() as folder:
            out = self.out_folder(folder)
            before = snapshot(out)
            authority = self.authority(folder)
            env, uri = pki.token("signer", PIN)
            temp = os.path.join(folder, "tmp")
            os.mkdir(temp)
            trace = os.path.join(folder, "exec.trace")
            done = release(out, "--pkcs11-module", SOFTHSM_MODULE, "--key", uri, "--cert-chain",
                           pki.chain("signer", "inter"), *trusting("--timestamp", authority.url),
                           env=dict(clean_env(BRANTLE_SIGN_PIN=PIN, TMPDIR=temp), SOFTHSM2_CONF=env["SOFTHSM2_CONF"]),
                           prefix=["strace", "--seccomp-bpf", "-f", "-qq", "-e", "trace=execve", "-v", "-s", "100000",
                                   "-o", trace])
            self.assert_published(out, before, done)
            self.assertNotIn(PIN, done.stdout + done.stderr)
            self.assert_secret_kept(PIN, trace, temp)
            self.assertEqual(authority.requests, 5, "the check, both exes, both installers")
            self.assert_all_timestamped(out, folder)

    def test_a_dead_server_is_asked_once_and_the_next_one_stamps(self):
        with tempfile.TemporaryDirectory() as folder:
            out = self.out_folder(folder)
            before = snapshot(out)
            dead = self.authority(os.path.join(folder, "dead"), silent=True)
            good = self.authority(os.path.join(folder, "good"))
            started = time.monotonic()
            done = release(out, "--cert", pki.p12("signer", PASSWORD, extra=["inter"]),
                           *trusting("--timestamp", dead.url, "--timestamp", good.url), "--timestamp-wait", "2",
                           env=clean_env(BRANTLE_SIGN_PASSWORD=PASSWORD))
            self.assert_published(out, before, done)
            self.assertEqual((dead.requests, good.requests), (1, 5), "the dead one only for the check")
            self.assertLess(time.monotonic() - started, 60)
            self.assert_all_timestamped(out, folder)

    def test_a_signing_that_fails_after_the_builds_leaves_the_folder_as_it_was(self):
        with tempfile.TemporaryDirectory() as folder:
            out = self.out_folder(folder)
            before = snapshot(out)
            # It answers the check, the x64 exe and the x64 installer, then fails every request.
            authority = self.authority(folder, answers=3)
            done = release(out, "--cert", pki.p12("signer", PASSWORD), *trusting("--timestamp", authority.url),
                           "--timestamp-wait", "10", env=clean_env(BRANTLE_SIGN_PASSWORD=PASSWORD))
            self.assertEqual(done.returncode, 1)
            self.assertIn("x86: brantle.exe", done.stdout, "it failed only after the x64 zip was made")
            self.assertEqual(len(done.stderr.strip().splitlines()), 1, done.stderr)
            self.assertIn("x86: no timestamp server gave a valid timestamp", done.stderr)
            self.assertEqual(snapshot(out), before)

    def test_a_hang_up_leaves_no_secret_and_the_folder_as_it_was(self):
        with tempfile.TemporaryDirectory() as folder:
            out = self.out_folder(folder)
            before = snapshot(folder)
            temp = os.path.join(folder, "tmp")
            os.mkdir(temp)
            running = subprocess.Popen([RELEASE, "--local", "--reuse-builds", "--out", out, "--cert",
                                        pki.p12("signer", PASSWORD)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       text=True,
                                       env=clean_env(BRANTLE_SIGN_PASSWORD=PASSWORD, TMPDIR=temp),
                                       start_new_session=True)
            # Hung up while the first architecture is signed, after the signing check.
            self.assertIn("x64: brantle.exe", running.stdout.readline())
            os.killpg(running.pid, signal.SIGHUP)
            _, err = running.communicate(timeout=60)
            self.assertEqual(running.returncode, 129)
            self.assertEqual(own_lines(err), ["release: stopped by SIGHUP; nothing of this release is left in "
                                              "%s or build/" % out])
            self.assertEqual(staging_left(temp), [])
            self.assertEqual(snapshot(folder), before)

    def publish_shims(self):
        """cp and mv, as the release calls them, that stall at a chosen file until the
        signal; cp can also put someone else's file in the release's way."""
        shims = tempfile.mkdtemp(dir=work.name)
        for tool in ("cp", "mv"):
            shim(shims, tool, """#!/bin/bash
case "$*" in *"${BRANTLE_PLANT_AT:-none}"*) echo "someone's" >"$BRANTLE_PLANT" ;; esac
case "$*" in *"$BRANTLE_STALL_AT"*) [ "$(basename "$0")" != "$BRANTLE_STALL_IN" ] || { touch "$BRANTLE_STALLED"; exec sleep 60; } ;; esac
exec /bin/%s "$@"
""" % tool)
        return shims

    def test_a_release_stopped_while_it_publishes_takes_back_what_it_put_there(self):
        shims = self.publish_shims()
        for tool, at in (("cp", "SHA256SUMS.release-part"), ("mv", "win32.msi.release-part")):
            with self.subTest(stalled=tool), tempfile.TemporaryDirectory() as folder:
                out = self.out_folder(folder)
                before = snapshot(out)
                stalled = os.path.join(folder, "stalled")
                running = subprocess.Popen([RELEASE, "--local", "--reuse-builds", "--out", out], text=True,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True,
                                           env=clean_env(PATH=shims + ":" + os.environ["PATH"], BRANTLE_STALL_IN=tool,
                                                         BRANTLE_STALL_AT=at, BRANTLE_STALLED=stalled,
                                                         TMPDIR=tempfile.mkdtemp(dir=folder)))
                self.assertTrue(reached(running, stalled), "the release never reached its publish")
                if tool == "mv":
                    self.assertTrue(glob.glob(os.path.join(out, "*.zip")), "some names were already in place")
                # Ctrl+C, as the terminal sends it to the whole group.
                os.killpg(running.pid, signal.SIGINT)
                _, err = running.communicate(timeout=60)
                self.assertEqual(running.returncode, 130)
                self.assertEqual(len(err.strip().splitlines()), 1, err)
                self.assertIn("stopped by SIGINT", err)
                self.assertEqual(snapshot(out), before)

    def test_a_release_stopped_after_its_renames_takes_back_its_own_files_only(self):
        # Stopped after its zips were renamed into place, while another release has made a
        # part of a zip's name since: the release takes back its own zips and leaves that
        # part, which is not its own.
        shims = self.publish_shims()
        with tempfile.TemporaryDirectory() as folder:
            out = self.out_folder(folder)
            before = snapshot(out)
            stalled = os.path.join(folder, "stalled")
            running = subprocess.Popen([RELEASE, "--local", "--reuse-builds", "--out", out], text=True,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True,
                                       env=clean_env(PATH=shims + ":" + os.environ["PATH"], BRANTLE_STALL_IN="mv",
                                                     BRANTLE_STALL_AT="win64.msi.release-part",
                                                     BRANTLE_STALLED=stalled, TMPDIR=tempfile.mkdtemp(dir=folder)))
            self.assertTrue(reached(running, stalled), "the release never reached its publish")
            zip_name = os.path.basename(glob.glob(os.path.join(out, "*win64.zip"))[0])
            others = written(os.path.join(out, "." + zip_name + ".release-part"), "another release's part\n")
            os.killpg(running.pid, signal.SIGINT)
            _, err = running.communicate(timeout=60)
            self.assertEqual(running.returncode, 130, err)
            after = snapshot(out)
            self.assertEqual(after.pop(os.path.relpath(others, out), (None,))[0], b"another release's part\n")
            self.assertEqual(after, before, "its own renamed files taken back")

    def test_a_file_that_appears_while_it_publishes_is_left_alone(self):
        # A part of the release's name that appears while it publishes is someone's, and so
        # is a file of a published name: each stays, and what the release had renamed is
        # taken back.
        shims = self.publish_shims()
        final = "brantle-%s-local-win64.zip" % shipping.version()
        for name, said in ((".SHA256SUMS.release-part", "%s holds a file named .SHA256SUMS.release-part; move it away"),
                           (final, "%%s/%s appeared during the release; it was left alone" % final)):
            with self.subTest(planted=name), tempfile.TemporaryDirectory() as folder:
                out = self.out_folder(folder)
                before = snapshot(out)
                done = release(out, env=clean_env(PATH=shims + ":" + os.environ["PATH"],
                                                  BRANTLE_PLANT=os.path.join(out, name),
                                                  BRANTLE_PLANT_AT="win64.zip.release-part", BRANTLE_STALL_AT="none"))
                self.assertEqual(done.returncode, 1, done.stdout)
                self.assertEqual(done.stderr.strip().splitlines(), ["release: " + said % out])
                after = snapshot(out)
                self.assertEqual(after.pop(name, (None,))[0], b"someone's\n")
                self.assertEqual(after, before)

    def test_a_rehearsal_signs_and_the_verification_refuses_what_would_not_hold(self):
        with tempfile.TemporaryDirectory() as folder:
            temp = tempfile.mkdtemp(dir=folder)
            rehearsed = os.path.join(folder, "rehearsed")
            done = subprocess.run([os.path.join(ROOT, "tools", "release", "rehearse"), "--local", "--reuse-builds",
                                   "--out", rehearsed], capture_output=True, text=True, env=clean_env(TMPDIR=temp))
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertIn("each signed and verified", done.stdout)
            # The release command it ran, as a template for the real one, which ran as shown.
            ran = re.search(r"^rehearse-release: running (.*)$", done.stdout, re.M)
            self.assertTrue(ran, done.stdout)
            words = shlex.split(ran.group(1))
            self.assertEqual(words[0], RELEASE)
            for option in ("--pkcs11-module", "--key", "--cert-chain", "--pin-file", "--timestamp", "--out"):
                self.assertIn(option, words)
            self.assertEqual(words[words.index("--out") + 1], rehearsed)
            self.assertEqual(os.listdir(temp), [], "the throwaway certificates, token and authority are gone")
            unsigned = os.path.join(folder, "unsigned")
            self.assertEqual(release(unsigned, env=clean_env()).returncode, 0)
            tampered = os.path.join(folder, "tampered")
            shutil.copytree(rehearsed, tampered)
            with open(glob.glob(os.path.join(tampered, "*win32.msi"))[0], "ab") as f:
                f.write(b"\0")
            # One installer of the unsigned release signed by the test's signer and timestamped
            # by the test's authority.
            one_signed = os.path.join(folder, "one-signed")
            shutil.copytree(unsigned, one_signed)
            msi = glob.glob(os.path.join(one_signed, "*win64.msi"))[0]
            subprocess.run(["osslsigncode", "sign", "-pkcs12", pki.p12("signer", PASSWORD, extra=["inter"]), "-pass",
                            PASSWORD, "-h", "sha256", "-in", msi, "-out", msi + ".signed"], check=True,
                           capture_output=True)
            subprocess.run(["osslsigncode", "add", "-ts", self.authority(os.path.join(folder, "tsa")).url, "-h",
                            "sha256", "-in", msi + ".signed", "-out", msi + ".stamped"], check=True, capture_output=True)
            os.replace(msi + ".stamped", msi)
            subprocess.run(SUM_PACKAGES, shell=True, cwd=one_signed, check=True)
            # Packages whose content is not what their names say, and a release of two signers.
            def planted(name, change):
                made = os.path.join(folder, name)
                shutil.copytree(unsigned, made)
                change(made)
                subprocess.run(SUM_PACKAGES, shell=True, cwd=made, check=True)
                return made

            def one(made, pattern):
                return glob.glob(os.path.join(made, pattern))[0]

            def swap(made):
                a, b = one(made, "*win64.zip"), one(made, "*win32.zip")
                os.rename(a, a + ".x")
                os.rename(b, a)
                os.rename(a + ".x", b)

            def other_exe(made):
                with zipfile.ZipFile(one(made, "*win64.zip"), "a") as archive:
                    with archive.open("brantle.exe") as f:
                        exe = f.read()
                rebuilt = one(made, "*win64.zip") + ".new"
                with zipfile.ZipFile(one(made, "*win64.zip")) as old, zipfile.ZipFile(rebuilt, "w") as new:
                    for item in old.infolist():
                        new.writestr(item, exe + b"\0" if item.filename == "brantle.exe" else old.read(item))
                os.replace(rebuilt, one(made, "*win64.zip"))

            def renamed(pattern, before, after):
                return lambda made: os.rename(one(made, pattern), one(made, pattern).replace(before, after))

            swapped = planted("swapped", swap)
            unlike = planted("unlike", other_exe)
            armed = planted("armed", renamed("*.deb", "_amd64.deb", "_arm64.deb"))
            aarch = planted("aarch", renamed("*.tar.gz", "-linux-x86_64", "-linux-aarch64"))
            sparc = planted("sparc", renamed("*.tar.gz", "-linux-x86_64", "-linux-sparc"))
            win99 = planted("win99", renamed("*win32.zip", "-win32.zip", "-win99.zip"))
            msi_swapped = planted("msi-swapped", lambda made: (
                os.rename(one(made, "*win64.msi"), one(made, "*win64.msi") + ".x"),
                os.rename(one(made, "*win32.msi"), one(made, "*win64.msi.x").replace("win64.msi.x", "win64.msi")),
                os.rename(one(made, "*win64.msi.x"), one(made, "*win64.msi.x").replace("win64.msi.x", "win32.msi"))))
            two_signers = os.path.join(folder, "two-signers")
            shutil.copytree(one_signed, two_signers)
            other_msi = one(two_signers, "*win32.msi")
            subprocess.run(["osslsigncode", "sign", "-pkcs12", pki.p12("other", PASSWORD, extra=["inter"]), "-pass",
                            PASSWORD, "-h", "sha256", "-in", other_msi, "-out", other_msi + ".signed"], check=True,
                           capture_output=True)
            subprocess.run(["osslsigncode", "add", "-ts", self.authority(os.path.join(folder, "tsa-2")).url, "-h",
                            "sha256", "-in", other_msi + ".signed", "-out", other_msi + ".stamped"], check=True,
                           capture_output=True)
            os.replace(other_msi + ".stamped", other_msi)
            os.remove(other_msi + ".signed")
            subprocess.run(SUM_PACKAGES, shell=True, cwd=two_signers, check=True)
            exeless = os.path.join(folder, "exeless")
            shutil.copytree(unsigned, exeless)
            with zipfile.ZipFile(glob.glob(os.path.join(exeless, "*win32.zip"))[0], "w") as archive:
                archive.writestr("LICENSE.txt", "only this")
            subprocess.run(SUM_PACKAGES, shell=True, cwd=exeless, check=True)
            gone = os.path.join(folder, "gone")
            shutil.copytree(unsigned, gone)
            os.remove(one(gone, "*.deb"))
            empty, only_sums = os.path.join(folder, "empty"), os.path.join(folder, "only-sums")
            os.makedirs(empty)
            os.makedirs(only_sums)
            written(os.path.join(only_sums, "notes.txt"), "mine\n")
            subprocess.run("sha256sum notes.txt >SHA256SUMS", shell=True, cwd=only_sums, check=True)
            unlisted = os.path.join(folder, "unlisted")
            shutil.copytree(rehearsed, unlisted)
            written(os.path.join(unlisted, "brantle-extra-win64.zip"), "someone's")
            # A line cut by one digit is refused, not passed over; a SHA256SUMS saved on
            # Windows, with a BOM and CRLF line ends, is taken.
            cut, windows = os.path.join(folder, "cut"), os.path.join(folder, "windows")
            shutil.copytree(rehearsed, cut)
            shutil.copytree(one_signed, windows)
            sums = read(os.path.join(one_signed, "SHA256SUMS")).decode().splitlines()
            written_bytes(os.path.join(windows, "SHA256SUMS"), ("\ufeff" + "\r\n".join(sums) + "\r\n").encode())
            sums = read(os.path.join(rehearsed, "SHA256SUMS")).decode().splitlines()
            zip_line = next(n for n, line in enumerate(sums) if line.endswith("win64.zip"))
            sums[zip_line] = sums[zip_line][1:]
            written(os.path.join(cut, "SHA256SUMS"), "\n".join(sums) + "\n")
            with open(glob.glob(os.path.join(cut, "*win64.zip"))[0], "r+b") as f:
                f.seek(100)
                byte = f.read(1)
                f.seek(100)
                f.write(bytes([byte[0] ^ 1]))
            unlisted_deb = os.path.join(folder, "unlisted-deb")
            shutil.copytree(rehearsed, unlisted_deb)
            written(os.path.join(unlisted_deb, "brantle_9.9_amd64.deb"), "someone's")
            cases = [
                # Its throwaway root is trusted nowhere, the test's own root is another.
                ([rehearsed], "does not verify against /etc/ssl/certs/ca-certificates.crt"),
                ([rehearsed, "--ca", pki.pem("root"), "--timestamp-ca", pki.pem("root")], "does not verify"),
                ([unsigned], "is not signed (--unsigned accepts that)"),
                ([tampered, "--unsigned"], "does not match its SHA256SUMS"),
                ([unlisted, "--unsigned"], "brantle-extra-win64.zip is not listed"),
                ([unlisted_deb, "--unsigned"], "brantle_9.9_amd64.deb is not listed"),
                ([cut, "--unsigned"], "line %d of SHA256SUMS is not a SHA-256 in 64 hex digits" % (zip_line + 1)),
                ([swapped, "--unsigned"], "win32.zip: its brantle.exe is not built for win32"),
                ([unlike, "--unsigned"], "win64.msi: its brantle.exe is not the one in brantle-%s-local-win64.zip" % shipping.version()),
                ([msi_swapped, "--unsigned"], "win32.msi: the installer is not made for win32 (its platform is x64;1033)"),
                ([armed, "--unsigned"], "brantle_%s~local_arm64.deb: the package is not made for arm64" % shipping.version()),
                ([aarch, "--unsigned"], "linux-aarch64.tar.gz: its brantle is not built for aarch64"),
                ([sparc, "--unsigned"], "linux-sparc.tar.gz: its name names no known machine"),
                ([win99, "--unsigned"], "win99.zip: its name ends in neither -win64 nor -win32"),
                ([two_signers, "--unsigned", "--ca", pki.pem("root"), "--timestamp-ca", pki.pem("root")],
                 "the release is signed by more than one certificate"),
                ([os.path.join(folder, "none")], "is not a folder"),
                ([empty], "holds no SHA256SUMS"),
                ([only_sums], "holds no brantle-*.zip or brantle-*.msi"),
                ([exeless, "--unsigned"], "win32.zip: no brantle.exe in it"),
                ([gone, "--unsigned"], "_amd64.deb is listed but not there"),
                ([one_signed, "--unsigned", "--timestamp-ca", pki.pem("root")],
                 "signature by /CN=Brantle test signing does not verify against /etc/ssl"),
                ([one_signed, "--unsigned", "--ca", pki.pem("root")], "its timestamp does not verify against /etc/ssl"),
            ]
            for args, words in cases:
                with self.subTest(args=args):
                    checked = subprocess.run([VERIFY, *args], capture_output=True, text=True)
                    self.assertEqual(checked.returncode, 1, checked.stdout)
                    self.assertEqual(len(checked.stderr.strip().splitlines()), 1, checked.stderr)
                    self.assertIn(words, checked.stderr)
            checked = subprocess.run([VERIFY, one_signed, "--unsigned", "--ca", pki.pem("root"), "--timestamp-ca",
                                      pki.pem("root")], capture_output=True, text=True)
            self.assertEqual(checked.returncode, 0, checked.stderr)
            self.assertRegex(checked.stdout, r"win64.msi: signed by /CN=Brantle test signing, timestamped .*, verified")
            # A line for each package and the verdict: nothing of what the tools it ran said.
            for line in checked.stdout.splitlines():
                self.assertRegex(line, r"^(brantle-\S+: (brantle\.exe: )?(signed by .*, verified|not signed)"
                                       r"|verify-release: .* holds \d+ packages, all as SHA256SUMS says.*)$")
            saved_on_windows = subprocess.run([VERIFY, windows, "--unsigned", "--ca", pki.pem("root"), "--timestamp-ca",
                                               pki.pem("root")], capture_output=True, text=True)
            self.assertEqual(saved_on_windows.returncode, 0, saved_on_windows.stderr)
            self.assertIn("win32.msi: not signed", checked.stdout)

    def test_another_toolchain_or_cmake_file_would_build_anew(self):
        # Read-only on the trees, beside the other tests: holding the lock as a release that
        # uses them, a release that would build is refused instead.
        with tempfile.TemporaryDirectory() as folder, open(os.path.join(ROOT, "build", "release.lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_SH)
            # Another version of a part of the toolchain would build anew.
            versions = os.path.join(folder, "versions")
            os.makedirs(versions)
            shim(versions, "dpkg-query", '#!/bin/bash\n/usr/bin/dpkg-query "$@" | sed "s/^binutils-mingw-w64-i686 .*/&+1/"\n')
            newer = release(os.path.join(folder, "newer"), env=clean_env(PATH=versions + ":" + os.environ["PATH"]))
            self.assertEqual(newer.returncode, 1, newer.stdout)
            self.assertIn("another release is running in this checkout", newer.stderr)
            # And so would another CMake file of the benchmark's, which the build reads: in a
            # checkout of the same sources, the trees are reused until that file changes.
            tree = os.path.join(folder, "tree")
            os.makedirs(os.path.join(tree, "tools"))
            for name in os.listdir(ROOT):
                if name in ("CMakeLists.txt", "CMakePresets.json", "cmake", "src"):
                    (shutil.copytree if os.path.isdir(os.path.join(ROOT, name)) else shutil.copy)(
                        os.path.join(ROOT, name), os.path.join(tree, name))
                elif name != "tools":
                    os.symlink(os.path.join(ROOT, name), os.path.join(tree, name))
            for name in os.listdir(os.path.join(ROOT, "tools")):
                if name != "bench":
                    os.symlink(os.path.join(ROOT, "tools", name), os.path.join(tree, "tools", name))
            shutil.copytree(os.path.join(ROOT, "tools", "bench"), os.path.join(tree, "tools", "bench"))
            other_checkout = os.path.join(tree, "tools", "release", "release")
            same = release(os.path.join(folder, "same"), env=clean_env(), program=other_checkout)
            self.assertEqual(same.returncode, 0, same.stderr)
            self.assertIn("(by an earlier release from the same sources)", same.stdout)
            with open(os.path.join(tree, "tools", "bench", "CMakeLists.txt"), "a") as f:
                f.write("# another line\n")
            bench = release(os.path.join(folder, "bench"), env=clean_env(), program=other_checkout)
            self.assertEqual(bench.returncode, 1, bench.stdout)
            self.assertIn("another release is running in this checkout", bench.stderr)

    def test_verify_stopped_leaves_nothing_behind_and_its_help_is_its_usage(self):
        shown = subprocess.run([VERIFY, "--help"], capture_output=True, text=True)
        self.assertEqual(shown.returncode, 0)
        self.assertTrue(shown.stdout.startswith("Checks a release before it is published"), shown.stdout)
        self.assertTrue(shown.stdout.rstrip().endswith("writes nothing there."), shown.stdout)
        with tempfile.TemporaryDirectory() as folder:
            unsigned = os.path.join(folder, "unsigned")
            self.assertEqual(release(unsigned, env=clean_env()).returncode, 0)
            # unzip stalls at the first package until the signal, while the work folder is there.
            shims = os.path.join(folder, "shims")
            os.makedirs(shims)
            shim(shims, "unzip", '#!/bin/bash\ntouch "$BRANTLE_STALLED"; exec sleep 60\n')
            for stop, code in ((signal.SIGHUP, 129), (signal.SIGINT, 130), (signal.SIGTERM, 143)):
                with self.subTest(signal=stop.name):
                    temp = tempfile.mkdtemp(dir=folder)
                    stalled = os.path.join(folder, "stalled-" + stop.name)
                    running = subprocess.Popen([VERIFY, unsigned, "--unsigned"], stdout=subprocess.DEVNULL,
                                               stderr=subprocess.PIPE, text=True, start_new_session=True,
                                               env=clean_env(PATH=shims + ":" + os.environ["PATH"], TMPDIR=temp,
                                                             BRANTLE_STALLED=stalled))
                    self.assertTrue(reached(running, stalled), "verify never reached a package")
                    os.killpg(running.pid, stop)
                    _, err = running.communicate(timeout=60)
                    self.assertEqual(running.returncode, code, err)
                    self.assertEqual(os.listdir(temp), [], "its work folder is left")

    def test_the_readmes_lines_find_a_tokens_name_and_key_label(self):
        readme = read(os.path.join(ROOT, "README.md")).decode()
        block = re.search(r"NAME and LABEL come from the token itself.*?```sh\n(.*?)```", readme, re.S).group(1)
        env, uri = pki.token("signer", PIN)
        lines = [line.strip().replace("/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so", SOFTHSM_MODULE)
                 .replace("NAME", "brantle") for line in block.strip().splitlines()]
        self.assertEqual(len(lines), 2, block)
        listed = subprocess.run(lines[0].split(), capture_output=True, text=True, env=env)
        self.assertRegex(listed.stdout, r"token label *: brantle\n")
        # The second asks for the PIN on a terminal.
        pid, terminal = pty.fork()
        if pid == 0:
            os.execvpe("pkcs11-tool", lines[1].split(), env)
        said = b""
        while select.select([terminal], [], [], 20)[0]:
            try:
                chunk = os.read(terminal, 4096)
            except OSError:
                break
            if not chunk:
                break
            said += chunk
            if said.endswith(b"PIN: "):
                os.write(terminal, PIN.encode() + b"\n")
        os.waitpid(pid, 0)
        self.assertRegex(said.decode(), r"label: +signer\r?\n")
        self.assertIn("token=brantle;object=signer", uri, "the names the lines found make the URI")

    def test_each_check_of_the_exes_refuses_a_planted_one(self):
        with tempfile.TemporaryDirectory() as folder:
            shipped = os.path.join(ROOT, "build", "release-a", "x64", "src", "brantle.exe")
            # An exe that is not stripped, with as many symbols as brantle.exe has: a short
            # table would not show a check that ends objdump early. (Made here: the release
            # tests run before, and beside, the test builds.)
            source = written(os.path.join(folder, "symbols.c"), "".join("int f%d(void) { return %d; }\n" % (i, i)
                                                                        for i in range(3000)) + "int main(void) { return 0; }\n")
            with_symbols = os.path.join(folder, "symbols.exe")
            subprocess.run(["x86_64-w64-mingw32-gcc", "-o", with_symbols, source], check=True, capture_output=True)
            signed = {}
            for who in ("signer", "other"):
                signed[who] = os.path.join(folder, who + ".exe")
                subprocess.run(["osslsigncode", "sign", "-pkcs12", pki.p12(who, PASSWORD), "-pass", PASSWORD, "-h",
                                "sha256", "-time", "1767225600", "-in", shipped, "-out", signed[who]], check=True,
                               capture_output=True)
            def patched(arch, name, change):
                """The shipped exe of arch with its bytes changed by change(data, pe_header_offset)."""
                data = bytearray(read(os.path.join(ROOT, "build", "release-a", arch, "src", "brantle.exe")))
                change(data, struct.unpack_from("<I", data, 60)[0])
                return written_bytes(os.path.join(folder, name + ".exe"), bytes(data))

            def flag_cleared(at, bit):
                return lambda data, pe: struct.pack_into("<H", data, pe + at, struct.unpack_from("<H", data, pe + at)[0] & ~bit)

            def renamed(old, new):
                return lambda data, pe: data.__setitem__(slice(data.index(old), data.index(old) + len(old)), new)

            differs = patched("x64", "differs", lambda data, pe: data.__setitem__(-1, data[-1] ^ 1))
            bad = {
                # DllCharacteristics (optional header + 70): DYNAMIC_BASE 0x40, HIGH_ENTROPY_VA 0x20.
                "no-aslr": patched("x64", "no-aslr", flag_cleared(24 + 70, 0x40)),
                "no-high-entropy": patched("x64", "no-high-entropy", flag_cleared(24 + 70, 0x20)),
                # Characteristics (file header + 18): LARGE_ADDRESS_AWARE 0x20.
                "small-addresses": patched("x86", "small-addresses", flag_cleared(4 + 18, 0x20)),
                "no-reloc": patched("x64", "no-reloc", renamed(b".reloc\0\0", b".relox\0\0")),
                "debug": patched("x64", "debug", renamed(b".rdata\0\0", b".debug\0\0")),
                "other-dll": patched("x64", "other-dll", renamed(b"WS2_32.dll", b"EVIL32.dll")),
                "too-big": patched("x64", "too-big", lambda data, pe: data.extend(bytes(163841 - len(data)))),
            }
            cases = [
                ("check_exe x64 %s %s" % (shipped, shipped), None),
                ("check_exe x64 {0} {0}".format(bad["no-aslr"]), "x64: brantle.exe is not marked DYNAMIC_BASE"),
                ("check_exe x64 {0} {0}".format(bad["no-high-entropy"]), "x64: brantle.exe is not marked HIGH_ENTROPY_VA"),
                ("check_exe x86 {0} {0}".format(bad["small-addresses"]), "x86: brantle.exe is not large-address aware"),
                ("check_exe x64 {0} {0}".format(bad["no-reloc"]), "x64: brantle.exe has lost its relocations"),
                ("check_exe x64 {0} {0}".format(bad["debug"]), "x64: brantle.exe still has debug sections"),
                ("check_exe x64 {0} {0}".format(bad["other-dll"]), "x64: brantle.exe imports EVIL32.dll"),
                ("check_exe x64 {0} {0}".format(bad["too-big"]), "x64: brantle.exe is 163841 bytes, over its 163840"),
                ("check_exe x64 %s %s" % (with_symbols, with_symbols), "x64: brantle.exe still has a symbol table"),
                ("check_exe x64 %s %s" % (shipped, differs), "x64: the two builds differ"),
                ("same_bytes %s %s 'x64: the two builds differ once signed'" % (signed["signer"], signed["other"]),
                 "x64: the two builds differ once signed"),
            ]
            for command, words in cases:
                with self.subTest(command=command):
                    # With the release's own shell options: pipefail is what made an earlier check blind.
                    done = subprocess.run(["bash", "-c", 'set -Eeuo pipefail; fail() { echo "release: $*" >&2; exit 1; }; '
                                           'source "$0"; ' + command, os.path.join(ROOT, "tools", "release", "checks.sh")],
                                          capture_output=True, text=True)
                    if words is None:
                        self.assertEqual(done.returncode, 0, done.stderr)
                    else:
                        self.assertEqual(done.returncode, 1)
                        lines = done.stderr.strip().splitlines()
                        self.assertEqual(len(lines), 1, done.stderr)
                        self.assertTrue(lines[0].startswith("release: " + words), lines[0])


if __name__ == "__main__":
    unittest.main()
