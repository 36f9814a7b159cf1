"""Throwaway certificates for the signing tests, made with the openssl command: a root, an
intermediate and the signing certificates it issues (good, expired, not yet valid,
without code signing), a timestamp authority, PKCS#12 files in the current and the older
format, and a SoftHSM2 token holding a key."""
import os
import subprocess

SOFTHSM_MODULE = next((path for path in ("/usr/lib/softhsm/libsofthsm2.so",
                                         "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so") if os.path.exists(path)),
                      None)
CA_CONFIG = """[ ca ]
default_ca = this
[ this ]
dir = {dir}
database = {dir}/index.txt
new_certs_dir = {dir}
serial = {dir}/serial
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[ anything ]
commonName = supplied
[ ca_cert ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
[ code_signing ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
[ server_only ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
[ timestamping ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
[ no_usage ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
[ timestamping_not_critical ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = timeStamping
"""


def openssl(*args, env=None):
    subprocess.run(["openssl", *args], check=True, capture_output=True, env=env)


class Pki:
    """Everything in one folder; each certificate as NAME.pem with its key NAME.key."""

    def __init__(self, folder):
        self.dir = folder
        self.pem = lambda name: os.path.join(folder, name + ".pem")
        self.key = lambda name: os.path.join(folder, name + ".key")
        self._tokens = {}
        self._self_signed("root", "Brantle test root")

    def _self_signed(self, name, subject):
        """A root valid from 2020, as the certificates it issues: a timestamp from before
        this run must verify up to it."""
        ca_dir = self._ca_dir(name)
        request = os.path.join(self.dir, name + ".csr")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + subject, "-keyout", self.key(name),
                "-out", request)
        openssl("ca", "-batch", "-notext", "-selfsign", "-config", os.path.join(ca_dir, "ca.cnf"), "-keyfile",
                self.key(name), "-extensions", "ca_cert", "-startdate", "20200101000000Z", "-enddate",
                "20491231235959Z", "-in", request, "-out", self.pem(name))

    def _ca_dir(self, by):
        """The openssl ca database of the certificates `by` issues."""
        ca_dir = os.path.join(self.dir, "ca-" + by)
        if not os.path.isdir(ca_dir):
            os.mkdir(ca_dir)
            open(os.path.join(ca_dir, "index.txt"), "w").close()
            with open(os.path.join(ca_dir, "serial"), "w") as f:
                f.write("1000\n")
            with open(os.path.join(ca_dir, "ca.cnf"), "w") as f:
                f.write(CA_CONFIG.format(dir=ca_dir))
        return ca_dir

    def issue(self, name, subject, by, extensions, start=None, end=None):
        """A certificate issued by `by`, valid from start to end (openssl's YYMMDDHHMMSSZ)."""
        ca_dir = self._ca_dir(by)
        request = os.path.join(self.dir, name + ".csr")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + subject, "-keyout", self.key(name),
                "-out", request)
        dates = ["-startdate", start or "20200101000000Z", "-enddate", end or "20491231235959Z"]
        openssl("ca", "-batch", "-notext", "-config", os.path.join(ca_dir, "ca.cnf"), "-cert", self.pem(by),
                "-keyfile", self.key(by), "-extensions", extensions, *dates, "-in", request, "-out", self.pem(name))
        return name

    def chain(self, *names):
        """A PEM file of the named certificates in that order."""
        out = os.path.join(self.dir, "-".join(names) + ".chain.pem")
        with open(out, "w") as f:
            for name in names:
                with open(self.pem(name)) as part:
                    f.write(part.read())
        return out

    def p12(self, name, password, legacy=False, with_key=True, extra=()):
        out = os.path.join(self.dir, name + ("-legacy" if legacy else "") + ("" if with_key else "-nokey") + ".p12")
        args = ["pkcs12", "-export", "-in", self.pem(name), "-out", out, "-passout", "env:PKI_PASSWORD"]
        args += ["-inkey", self.key(name)] if with_key else ["-nokeys"]
        for other in extra:
            args += ["-certfile", self.pem(other)]
        if legacy:
            # What OpenSSL 1.x and many Windows exports write: RC2-40 and 3DES.
            args += ["-legacy"]
        openssl(*args, env=dict(os.environ, PKI_PASSWORD=password))
        return out

    def token(self, name, pin, label="brantle", twins=()):
        """A SoftHSM2 token with the key of `name` (id 01), and the keys of `twins` under the
        same label (ids 02, ...); returns (environment, pkcs11 URI)."""
        if (name, pin, label) in self._tokens:
            return self._tokens[(name, pin, label)]
        tokens = os.path.join(self.dir, "tokens-" + label)
        os.makedirs(tokens, exist_ok=True)
        conf = os.path.join(self.dir, "softhsm2-%s.conf" % label)
        with open(conf, "w") as f:
            f.write("directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n" % tokens)
        env = dict(os.environ, SOFTHSM2_CONF=conf)
        steps = [["--init-token", "--free", "--label", label, "--pin", pin, "--so-pin", "so-" + pin]]
        for number, owner in enumerate((name,) + tuple(twins), 1):
            key8 = os.path.join(self.dir, owner + ".pk8")
            openssl("pkcs8", "-topk8", "-nocrypt", "-in", self.key(owner), "-out", key8)
            steps.append(["--import", key8, "--token", label, "--label", name, "--id", "%02d" % number, "--pin", pin])
        for args in steps:
            subprocess.run(["softhsm2-util", *args], check=True, capture_output=True, env=env)
        self._tokens[(name, pin, label)] = env, "pkcs11:token=%s;object=%s;type=private" % (label, name)
        return self._tokens[(name, pin, label)]
