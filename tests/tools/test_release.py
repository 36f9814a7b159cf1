"""tools/release as a maintainer runs it: signed with a throwaway self-signed certificate
whose password comes from the environment, then unsigned; the signatures verify, the
password shows nowhere, the zips carry the console emulator, and unsigned builds give the
same bytes run after run."""
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PASSWORD = "throwaway-Pa55-for-the-test"
CONTENTS = {"brantle.exe", "LICENSE", "THIRD-PARTY-NOTICES.txt", "user-guide.md", "user-guide.html", "dialog.png",
            "console_emulator.py"}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def release(out, *options, **env):
    return subprocess.run([os.path.join(ROOT, "tools", "release"), "--local", "--out", out] + list(options),
                          env=dict(os.environ, **env), capture_output=True, text=True)


class Release(unittest.TestCase):
    def test_signed_and_unsigned_releases(self):
        with tempfile.TemporaryDirectory() as work:
            key, cert, p12 = (os.path.join(work, name) for name in ("key.pem", "cert.pem", "sign.p12"))
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                            "/CN=Brantle test signing", "-keyout", key, "-out", cert], check=True,
                           capture_output=True)
            subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12, "-passout",
                            "env:BRANTLE_SIGN_PASSWORD"], check=True, capture_output=True,
                           env=dict(os.environ, BRANTLE_SIGN_PASSWORD=PASSWORD))

            signed = release(os.path.join(work, "signed"), "--cert", p12, BRANTLE_SIGN_PASSWORD=PASSWORD)
            self.assertEqual(signed.returncode, 0, signed.stderr)
            self.assertNotIn(PASSWORD, signed.stdout + signed.stderr)
            self.assertIn("signed with the certificate of", signed.stdout)
            self.assertIn("Brantle test signing", signed.stdout)
            unsigned_build = {arch: read(os.path.join(ROOT, "build", "release-a", arch, "src", "brantle.exe"))
                              for arch in ("x64", "x86")}
            for suffix in ("win64", "win32"):
                names = [n for n in os.listdir(os.path.join(work, "signed")) if n.endswith(suffix + ".zip")]
                self.assertEqual(len(names), 1)
                with zipfile.ZipFile(os.path.join(work, "signed", names[0])) as archive:
                    self.assertEqual(set(archive.namelist()), CONTENTS)
                    exe = os.path.join(work, suffix + ".exe")
                    with open(exe, "wb") as f:
                        f.write(archive.read("brantle.exe"))
                verified = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", exe], capture_output=True,
                                          text=True)
                self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)

            # Without a certificate the summary says so, and the bytes are those of the last run.
            plain = release(os.path.join(work, "plain"))
            self.assertEqual(plain.returncode, 0, plain.stderr)
            self.assertIn("UNSIGNED", plain.stdout)
            for arch, suffix in (("x64", "win64"), ("x86", "win32")):
                name = [n for n in os.listdir(os.path.join(work, "plain")) if n.endswith(suffix + ".zip")][0]
                with zipfile.ZipFile(os.path.join(work, "plain", name)) as archive:
                    self.assertEqual(archive.read("brantle.exe"), unsigned_build[arch],
                                     "%s: an unsigned build differs from the last run's" % arch)
            shutil.rmtree(os.path.join(work, "signed"))

    def test_a_certificate_without_its_password_is_refused(self):
        with tempfile.TemporaryDirectory() as work:
            p12 = os.path.join(work, "sign.p12")
            open(p12, "wb").close()
            env = dict(os.environ)
            env.pop("BRANTLE_SIGN_PASSWORD", None)
            refused = subprocess.run([os.path.join(ROOT, "tools", "release"), "--local", "--out",
                                      os.path.join(work, "out"), "--cert", p12], env=env, capture_output=True,
                                     text=True)
            self.assertNotEqual(refused.returncode, 0)
            self.assertIn("needs its password", refused.stderr)


if __name__ == "__main__":
    unittest.main()
