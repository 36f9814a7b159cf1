"""A Wine prefix of a test's own inside the build tree, for tests that run the real program
where sharing the tests' prefix would not do (they end the Wine server, or change the
settings while other tests use them)."""
import os
import shutil
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE_EXEC = os.path.join(ROOT, "tools", "wine", "exec")
SETTINGS_KEY = r"HKCU\Software\Quorvik"


def windows_path(path):
    """A Linux path as the prefix's programs see it."""
    return "Z:" + path.replace("/", "\\")


class OwnPrefix:
    """A fresh prefix under BUILD/NAME with its server running; `env` runs programs in it
    through tools/wine/exec. Its server is ended, and the prefix removed, on leaving the
    `with` block."""

    def __init__(self, build, name, **extra_env):
        self.prefix = os.path.join(os.path.abspath(build), name, "wineprefix")
        shutil.rmtree(os.path.dirname(self.prefix), ignore_errors=True)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, BRANTLE_WINEPREFIX=self.prefix,
                        WINEDLLOVERRIDES="mscoree,mshtml=", WINEDEBUG="-all", **extra_env)

    def __enter__(self):
        subprocess.run([os.path.join(ROOT, "tools", "wine", "prefix"), self.prefix, "--serve"], env=self.env,
                       check=True)
        return self

    def __exit__(self, *_):
        self.end_server()
        # A prefix takes more than a gigabyte: it goes with the test that made it.
        shutil.rmtree(self.prefix, ignore_errors=True)

    def end_server(self):
        """Ends every process of the prefix and its server, as the end of a session does."""
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stderr=subprocess.DEVNULL)

    def store_settings(self, env=None, **values):
        """Brantle's settings in the prefix's registry, texts as REG_SZ and numbers as
        REG_DWORD, in one `reg import`: one Wine program in place of one for each value."""
        lines = ["Windows Registry Editor Version 5.00", "", "[%s]" % SETTINGS_KEY.replace("HKCU", "HKEY_CURRENT_USER")]
        for name, value in values.items():
            if isinstance(value, int):
                lines.append('"%s"=dword:%08x' % (name, value))
            else:
                lines.append('"%s"="%s"' % (name, str(value).replace("\\", "\\\\").replace('"', '\\"')))
        path = os.path.join(os.path.dirname(self.prefix), "settings-%d.reg" % os.getpid())
        with open(path, "w", encoding="utf-16", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")
        done = self.run("reg", "import", windows_path(path), env=env or self.env, capture_output=True)
        os.remove(path)
        assert done.returncode == 0, done

    def run(self, *args, **kwargs):
        """A Windows program (or a builtin such as reg) in this prefix."""
        return subprocess.run([WINE_EXEC] + list(args), env=kwargs.pop("env", self.env), **kwargs)
