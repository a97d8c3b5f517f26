#!/usr/bin/env python3
"""The command line tool, as a user and as an attacker meets it. CRY_TOOL names the program."""

import calendar
import hashlib
import json
import os
import re
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

import tool
from tool import MIB, TOOL, limited, pem, run, run_on_terminal

EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "chain"
VECTORS = Path("/usr/lib/python3/dist-packages/cryptography_vectors/x509")
NOW = "2026-01-31T12:00:00Z"
FEW_SECONDS = 20  # instrumented builds on a busy machine need more than the one or two that are normal


def der_of(text):
    return ssl.PEM_cert_to_DER_cert(text)


def blocks_of(text):
    return re.findall(r"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----\n", text, re.DOTALL)


def fingerprint(der):
    digest = hashlib.sha256(der).hexdigest().upper()
    return ":".join(digest[at : at + 2] for at in range(0, 64, 2))


class Pki:
    """Certificates made with the openssl command."""

    CA = "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign"
    LEAF = "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature"

    def __init__(self, folder):
        self.folder = Path(folder)
        (self.folder / "index").touch()
        (self.folder / "config").write_text(
            "[ca]\ndefault_ca=it\n[it]\ndatabase=index\nnew_certs_dir=.\nunique_subject=no\nrand_serial=yes\ndefault_md=sha256\npolicy=any\n"
            "[any]\norganizationName=optional\ncommonName=optional\n[req]\ndistinguished_name=dn\n[dn]\n"
        )
        self.text, self.der = {}, {}

    def openssl(self, *arguments):
        return subprocess.run(["openssl", *arguments], cwd=self.folder, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout

    def issue(self, name, issuer, extensions, subject=None, start="20200101000000Z", end="20400101000000Z"):
        self.openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", f"{name}.key")
        self.openssl("req", "-new", "-config", "config", "-key", f"{name}.key", "-subj", subject or f"/O=Test/CN={name}", "-out", f"{name}.csr")
        (self.folder / f"{name}.ext").write_text(extensions + "\n")
        signer = ["-selfsign", "-keyfile", f"{name}.key"] if issuer is None else ["-cert", f"{issuer}.pem", "-keyfile", f"{issuer}.key"]
        self.openssl("ca", "-batch", "-notext", "-config", "config", "-in", f"{name}.csr", "-out", f"{name}.pem", "-extfile", f"{name}.ext",
                     "-startdate", start, "-enddate", end, *signer)  # fmt: skip
        self.add(name, (self.folder / f"{name}.pem").read_text())

    def add(self, name, text):
        self.text[name], self.der[name] = text, der_of(text)
        (self.folder / f"{name}.pem").write_text(text)

    def file(self, *names):
        """A file with these certificates."""
        path = self.folder / ("+".join(names) + ".pem")
        path.write_text("".join(self.text[name] for name in names))
        return path

    def make(self):
        self.issue("root", None, self.CA)
        self.issue("impostor", None, self.CA, subject="/O=Test/CN=root")
        self.issue("intermediate", "root", "basicConstraints=critical,CA:TRUE,pathlen:0\nkeyUsage=critical,keyCertSign")
        self.issue("leaf", "intermediate", self.LEAF + "\nsubjectAltName=DNS:www.example.org")
        self.issue("expired", "intermediate", self.LEAF, end="20250101000000Z")
        self.issue("future", "intermediate", self.LEAF, start="20300101000000Z")
        self.issue("deeper", "intermediate", self.CA)
        self.issue("too-deep", "deeper", self.LEAF)
        self.issue("under-leaf", "leaf", self.LEAF)
        self.issue("no-signing", "root", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,digitalSignature")
        self.issue("under-no-signing", "no-signing", self.LEAF)
        self.issue("bound", "root", self.CA + "\nnameConstraints=critical,permitted;DNS:good.test")
        self.issue("inside", "bound", self.LEAF + "\nsubjectAltName=DNS:www.good.test")
        self.issue("outside", "bound", self.LEAF + "\nsubjectAltName=DNS:www.bad.test")
        self.issue("strange", "root", self.LEAF + "\n1.2.3.4=critical,ASN1:NULL")
        self.issue("without-ids", "root", self.LEAF + "\nsubjectKeyIdentifier=none\nauthorityKeyIdentifier=none")
        self.issue("alone", None, self.LEAF)
        self.issue("old-ca", "root", self.CA, end="20250101000000Z")
        self.issue("under-old-ca", "old-ca", self.LEAF)
        self.issue("template", None, self.CA, subject="/O=Test/CN=" + "N" * 24)
        broken = bytearray(self.der["leaf"])
        broken[-1] ^= 1
        self.add("broken", pem(bytes(broken)))

    def patched(self, common_name, tag=None):
        """A self-signed certificate whose common name has these bytes; trusted directly, its own signature does not matter."""
        assert len(common_name) <= 24
        der, old = self.der["template"], b"\x0c\x18" + b"N" * 24
        assert der.count(old) == 2
        return der.replace(old, bytes([tag or 0x0C, 0x18]) + common_name.ljust(24, b"." if tag is None else b"\0"))


def setUpModule():
    global pki, scratch
    scratch = tool.prepare()
    folder = tempfile.TemporaryDirectory()
    unittest.addModuleCleanup(folder.cleanup)
    pki = Pki(folder.name)
    pki.make()


class ToolTest(tool.ToolTest):
    def verify(self, chain, *more, trust=("root",), at=NOW, **keywords):
        arguments = [part for name in trust for part in ("--trust", name if isinstance(name, Path) else pki.file(name))]
        return run("verify", "--no-system", *arguments, "--time", at, *more, chain, **keywords)


class Arguments(ToolTest):
    def test_HelpGoesToStandardOutput(self):
        for arguments in (["--help"], ["verify", "--help"], ["hash", "--help"], ["roots", "--help"], []):
            result = run(*arguments)
            self.assertEqual((result.code, result.err), (0, b""))
            self.assertIn("Usage: cry", result.text)

    def test_WrongUseIsSaidWithTheHelpThatFits(self):
        for arguments, said in [
            (["frob"], "'frob' is not a command; 'cry --help' tells more"),
            (["--frob"], "unknown option '--frob'; 'cry --help'"),
            (["verify"], "CHAIN is required; 'cry verify --help'"),
            (["verify", "--frob", "x"], "unknown option '--frob'; 'cry verify --help'"),
            (["verify", "a", "b"], "one argument too many, 'b'; 'cry verify --help'"),
            (["verify", "--trust"], "--trust: 1 required FILE missing; 'cry verify --help'"),
            (["hash", "-x"], "unknown option '-x'; 'cry hash --help'"),
            (["hash", "--bogus=1"], "unknown option '--bogus=1'"),
            (["hash", "--algorithm"], "--algorithm: 1 required NAME missing"),
            (["roots", "verify"], "one argument too many, 'verify'"),
            (["verify", "--time", NOW, "--time", NOW, "x"], "--time: At Most 1 required but received 2"),
            (["--json"], "--json requires --version"),
            (["--json", "hash", "x"], "--json requires --version"),
        ]:
            with self.subTest(arguments):
                self.assertInputError(run(*arguments), said)

    def test_ArgumentsCannotPlayWithTheTerminal(self):
        for arguments in (
            ["\x1b[31m"],
            ["hash", "--\x1b[2J"],
            ["hash", "--algorithm", "\x1b[2J"],
            ["verify", "--time", "\x9b2J", "x"],
            ["roots", "a\nb"],
        ):
            result = run(*arguments)
            self.assertEqual(result.code, 2)
            self.assertHarmless(result.err)

    def test_UnknownAlgorithmNamesTheKnownOnes(self):
        for name in ("", "sha257", "SHA-256", "sha256 "):
            self.assertInputError(run("hash", "--algorithm", name), f"--algorithm: '{name}' is unknown; known are md5, sha1, ", "sha3-512")
        self.assertInputError(run("hash", "--algorithm=", "x"), "--algorithm: '' is unknown")

    def test_BadTimesAreRefused(self):
        for bad in ["", "0", "1769860800", "now", "2026-01-31", "2026-01-31T12:00:00", "2026-01-31t12:00:00z", "2026-01-31 12:00:00Z",
                    " " + NOW, NOW + " ", "2026-01-31T12:00:00+00:00", "2026-01-31T12:00:00.5Z", "2026-13-01T00:00:00Z",
                    "2026-01-31T24:00:00Z", "2026-01-31T12:60:00Z",
                    "10000-01-01T00:00:00Z", "-001-01-01T00:00:00Z", "２０２６-01-31T12:00:00Z"]:  # fmt: skip
            for arguments in (["--time", bad], ["--time=" + bad]):
                with self.subTest(arguments):
                    if arguments[0] == "--time" and bad.startswith("-"):
                        continue  # an option then
                    result = run("verify", *arguments, EXAMPLES / "rsa-chain.pem")
                    self.assertInputError(result, f"--time: '{bad}' is not a time in UTC as 2026-01-31T12:00:00Z")
        for bad in ("2026-02-30T00:00:00Z", "2025-02-29T00:00:00Z", "2026-04-31T00:00:00Z", "2026-02-00T00:00:00Z"):
            result = run("verify", "--time", bad, EXAMPLES / "rsa-chain.pem")
            self.assertInputError(result, f"--time: '{bad}' is ")

    def test_ExtremeTimesAreTaken(self):
        self.assertEqual(self.verify(pki.file("leaf", "intermediate"), at="2024-02-29T00:00:00Z").code, 0)
        for at, code in (("0000-01-01T00:00:00Z", 9), ("1900-01-01T00:00:00Z", 9), ("9999-12-31T23:59:59Z", 10)):
            result = self.verify(pki.file("leaf", "intermediate"), "--json", at=at)
            self.assertEqual((result.code, result.json()["error"]["code"], result.json()["time"]), (1, code, at))

    def test_StandardInputIsGivenOnce(self):
        self.assertInputError(run("verify", "--trust", "-", "-"), "standard input is given more than once")
        self.assertInputError(run("verify", "--no-system", "--trust", "-", "--intermediates", "-", "x"), "standard input is given more than once")

    def test_TrustInNothingIsRefused(self):
        self.assertInputError(run("verify", "--no-system", EXAMPLES / "rsa-chain.pem"), "nothing is trusted", "--trust FILE")

    def test_EveryJsonBeginsWithItsFormat(self):
        chain, trust = EXAMPLES / "ec-chain.pem", EXAMPLES / "ec-root.pem"
        commands = (["--version"], ["roots"], ["roots", "--count"], ["hash", chain], ["hash"], ["verify", chain], ["verify", "--trust", trust, chain])
        for arguments in commands:
            with self.subTest(arguments):
                first = json.loads(run(*arguments, "--json").out, object_pairs_hook=list)[0]
                self.assertEqual(first, ("format", 1))

    def test_VersionNamesModuleAndLibraries(self):
        result = run("--version")
        self.assertEqual((result.code, result.err), (0, b""))
        self.assertRegex(result.text, r"\Acry \d+\.\d+ \(Cryptography\)\n")
        self.assertIn("libcrypto     OpenSSL ", result.text)
        self.assertRegex(result.text, r"marker +###QM_VERSION### \S+ \(.*\), cry \d+\.\d+\n")
        self.assertEqual(sorted(run("--version", "--json").json()["modules"]), ["bn", "cry", "cs", "in", "openssl", "pb", "rfc", "tr"])


class Streams(ToolTest):
    COMMANDS = (["--version"], ["--version", "--json"], ["--help"], ["hash", "/dev/null"], ["hash", "--json", "/dev/null"], ["roots", "--count"],
                ["verify", "--no-system", "--trust", EXAMPLES / "ec-root.pem", EXAMPLES / "ec-chain.pem"],
                ["verify", "--no-system", "--trust", EXAMPLES / "rsa-root.pem", EXAMPLES / "ec-chain.pem"])  # fmt: skip

    def test_FullDiskIsNoticed(self):
        for arguments in self.COMMANDS:
            with self.subTest(arguments), open("/dev/full", "wb") as full:
                done = subprocess.run([TOOL, *arguments], stdin=subprocess.DEVNULL, stdout=full, stderr=subprocess.PIPE)
                self.assertEqual((done.returncode, done.stderr), (2, b"cry: standard output: No space left on device\n"))

    def test_FullStandardErrorDoesNotMatter(self):
        with open("/dev/full", "wb") as full:
            self.assertEqual(subprocess.run([TOOL, "verify", "/nowhere"], stderr=full).returncode, 2)

    def test_ClosedStreamsAreNoDisaster(self):
        done = subprocess.run(["sh", "-c", '"$0" hash <&-', TOOL], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (2, b"", b"cry: standard input: Bad file descriptor\n"))
        done = subprocess.run(["sh", "-c", '"$0" hash /dev/null >&-', TOOL], stderr=subprocess.PIPE)
        self.assertEqual((done.returncode, done.stderr), (2, b"cry: standard output: Bad file descriptor\n"))
        self.assertEqual(subprocess.run(["sh", "-c", '"$0" verify /nowhere 2>&-', TOOL]).returncode, 2)

    def test_ReaderThatLeavesEndsTheTool(self):
        process = subprocess.Popen([TOOL, "roots"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        process.stdout.close()
        message = process.stderr.read()
        process.stderr.close()
        self.assertEqual((process.wait(timeout=30), message), (-signal.SIGPIPE, b""))

    def test_ColourIsForTerminalsOnly(self):
        arguments = ["verify", "--no-system", "--trust", EXAMPLES / "ec-root.pem", EXAMPLES / "ec-chain.pem"]
        self.assertNotIn(b"\x1b", run(*arguments).out)
        self.assertIn(b"\x1b[32mgood\x1b[0m", run_on_terminal(*arguments, on={"out"}).out)
        self.assertNotIn(b"\x1b", run_on_terminal(*arguments, on={"err"}).out)
        self.assertIn(b"\x1b[31mbad\x1b[0m", run_on_terminal(*arguments[:3], EXAMPLES / "rsa-root.pem", arguments[-1], on={"out"}).out)
        # What programs read has no colour on a terminal either.
        for machine in ([*arguments, "--json"], ["hash", "/dev/null"], ["roots", "--count"], ["--version"]):
            self.assertNotIn(b"\x1b", run_on_terminal(*machine, on={"out", "err"}).out)
        listed = self.write("colour.sums", hashlib.sha256(b"").hexdigest() + "  /dev/null\n")
        self.assertEqual(run_on_terminal("hash", "--check", listed, on={"out"}).out, b"/dev/null: \x1b[32mOK\x1b[0m\n")

    def test_ProgressIsShownForMuchInputOnATerminalOnly(self):
        big, small = scratch / "big", scratch / "small"
        for path, size in ((big, 100 * MIB), (small, 64 * MIB)):
            with open(path, "wb") as file:
                file.truncate(size)
        digest = hashlib.sha256(bytes(100 * MIB)).hexdigest()
        seen = run_on_terminal("hash", big, on={"err"})
        self.assertEqual((seen.code, seen.out.decode()), (0, f"{digest}  {big}\n"))
        self.assertRegex(seen.err, rb"\r\x1b\[K\[#* *\] +\d+% ")
        self.assertIn(b"100%", seen.err)
        self.assertTrue(seen.err.endswith(b"\r\x1b[K"), seen.err[-100:])
        self.assertEqual(run("hash", big).err, b"")
        self.assertEqual(run_on_terminal("hash", big, on={"out"}).err, b"")
        self.assertEqual(run_on_terminal("hash", small, on={"err"}).err, b"")
        listed = self.write("big.sums", f"{digest}  {big}\n")
        self.assertIn(b"100%", run_on_terminal("hash", "--check", listed, on={"err"}).err)
        for path in (big, small):
            path.unlink()


class Verify(ToolTest):
    def test_GoodChainIsPrintedAsATree(self):
        result = self.verify(pki.file("leaf", "intermediate"))
        self.assertEqual((result.code, result.err), (0, b""))
        lines = result.text.split("\n")
        self.assertEqual(lines[0], f"good: the chain of 3 certificates verifies at {NOW}")
        self.assertEqual(lines[2:4], ["CN=leaf, O=Test  (leaf)", "│  issuer       CN=intermediate, O=Test"])
        self.assertEqual(lines[4], "│  valid        2020-01-01T00:00:00Z to 2040-01-01T00:00:00Z")
        self.assertEqual(lines[5:7], ["│  key          EC prime256v1, 256 bits", "│  signature    ecdsa-with-SHA256"])
        self.assertEqual(lines[7], "│  SHA-256      " + fingerprint(pki.der["leaf"]))
        self.assertIn("└─ CN=intermediate, O=Test", lines)
        self.assertIn("   └─ CN=root, O=Test  (trusted)", lines)
        self.assertEqual(lines[-2].strip(), "SHA-256      " + fingerprint(pki.der["root"]))

    def test_JsonTellsTheSame(self):
        result = self.verify(pki.file("leaf", "intermediate"), "--json").json()
        self.assertEqual((result["verdict"], result["time"]), ("good", NOW))
        self.assertEqual([each["sha256"] for each in result["chain"]], [fingerprint(pki.der[name]) for name in ("leaf", "intermediate", "root")])
        self.assertEqual(result["chain"][0], {
            "subject": "CN=leaf, O=Test", "issuer": "CN=intermediate, O=Test",
            "validFrom": "2020-01-01T00:00:00Z", "validUntil": "2040-01-01T00:00:00Z",
            "key": "EC prime256v1, 256 bits", "signatureAlgorithm": "ecdsa-with-SHA256", "sha256": fingerprint(pki.der["leaf"]),
        })  # fmt: skip

    def test_BadChainIsExplained(self):
        result = self.verify(pki.file("expired", "intermediate"))
        self.assertEqual((result.code, result.err), (1, b""))
        lines = result.text.split("\n")
        self.assertEqual(lines[0], f"bad: the chain does not verify at {NOW}")
        self.assertEqual(lines[2:4], ["error 10 at depth 0: certificate has expired", "it speaks of CN=expired, O=Test"])
        self.assertIn("   valid        2020-01-01T00:00:00Z to 2025-01-01T00:00:00Z", lines)
        self.assertIn("   SHA-256      " + fingerprint(pki.der["expired"]), lines)
        error = self.verify(pki.file("expired", "intermediate"), "--json").json()["error"]
        self.assertEqual((error["code"], error["text"], error["depth"]), (10, "certificate has expired", 0))
        self.assertEqual(error["certificate"]["subject"], "CN=expired, O=Test")

    def test_MissingIssuerComesWithAHint(self):
        self.assertIn("(see --intermediates and --trust)", self.verify(pki.file("leaf")).text)
        self.assertIn("(see --trust)", self.verify(pki.file("alone")).text)

    # Chain (the leaf first), trusted, time, OpenSSL's error (0: good), depth of the error or length of the chain.
    VERDICTS = [
        (["leaf", "intermediate"], ["root"], NOW, 0, 3),
        (["leaf", "intermediate", "root"], ["root"], NOW, 0, 3),
        (["leaf", "leaf", "intermediate", "intermediate", "root"], ["root"], NOW, 0, 3),
        (["leaf", "root", "intermediate"], ["root"], NOW, 0, 3),
        (["leaf"], ["intermediate"], NOW, 0, 2),
        (["leaf"], ["leaf"], NOW, 0, 1),
        (["leaf"], ["root", "intermediate"], NOW, 0, None),
        (["alone"], ["alone"], NOW, 0, 1),
        (["root"], ["root"], NOW, 0, 1),
        (["inside", "bound"], ["root"], NOW, 0, 3),
        (["leaf", "intermediate", "impostor"], ["root"], NOW, 0, 3),
        (["leaf"], ["root"], NOW, 20, 0),
        (["leaf", "intermediate"], ["alone"], NOW, 20, 1),
        (["leaf", "intermediate", "root"], ["alone"], NOW, 19, 2),
        (["alone"], ["root"], NOW, 18, 0),
        (["expired", "intermediate"], ["root"], NOW, 10, 0),
        (["expired", "intermediate"], ["root"], "2024-12-31T23:59:59Z", 0, 3),
        (["future", "intermediate"], ["root"], NOW, 9, 0),
        (["future", "intermediate"], ["root"], "2030-01-01T00:00:00Z", 0, 3),
        (["under-old-ca", "old-ca"], ["root"], NOW, 10, 1),
        (["leaf", "intermediate"], ["root"], "2019-12-31T23:59:59Z", 9, 2),
        (["leaf", "intermediate"], ["root"], "2040-01-01T00:00:01Z", 10, 2),
        (["broken", "intermediate"], ["root"], NOW, 7, 0),
        (["intermediate"], ["impostor"], NOW, 20, 0),
        (["without-ids"], ["root"], NOW, 0, 2),
        (["without-ids"], ["impostor"], NOW, 7, 0),
        (["outside", "bound"], ["root"], NOW, 47, 0),
        (["too-deep", "deeper", "intermediate"], ["root"], NOW, 25, 2),
        (["under-leaf", "leaf", "intermediate"], ["root"], NOW, 79, 1),
        (["under-no-signing", "no-signing"], ["root"], NOW, 79, 1),
        (["strange"], ["root"], NOW, 34, 0),
    ]

    def test_VerdictsAreThoseOfOpenssl(self):
        for chain, trust, at, error, place in self.VERDICTS:
            with self.subTest(chain=chain, trust=trust, at=at):
                leaf, rest = pki.file(chain[0]), pki.file(*chain[1:]) if chain[1:] else None
                seconds = calendar.timegm(time.strptime(at, "%Y-%m-%dT%H:%M:%SZ"))
                reference = subprocess.run(
                    ["openssl", "verify", "-partial_chain", "-attime", str(seconds), "-no-CApath", "-no-CAstore", "-show_chain",
                     "-CAfile", pki.file(*trust), *(["-untrusted", rest] if rest else []), leaf],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)  # fmt: skip
                result = self.verify(pki.file(*chain), "--json", trust=trust, at=at)
                answer = result.json()
                self.assertEqual(result.code, 1 if error else 0, answer)
                self.assertEqual(reference.returncode != 0, result.code != 0, reference.stderr)
                if error:
                    first = re.search(r"^error (\d+) at (\d+) depth lookup: (.*)$", reference.stderr, re.MULTILINE)
                    said = (answer["error"]["code"], answer["error"]["depth"], answer["error"]["text"])
                    self.assertEqual(said, (int(first[1]), int(first[2]), first[3]))
                    self.assertEqual(said[0], error)
                    if place is not None:
                        self.assertEqual(said[1], place)
                    self.assertIn(answer["error"]["certificate"]["sha256"], [fingerprint(pki.der[name]) for name in chain + trust])
                else:
                    self.assertEqual(len(answer["chain"]), len(re.findall(r"^depth=", reference.stdout, re.MULTILINE)))
                    if place is not None:
                        self.assertEqual(len(answer["chain"]), place)

    def test_ExampleChainsVerifyUnderTheirOwnRootOnly(self):
        for kind, other in (("rsa", "ec"), ("ec", "rsa")):
            chain = EXAMPLES / f"{kind}-chain.pem"
            at = run("verify", "--json", "--no-system", "--trust", chain, chain).json()["chain"][0]["validFrom"]
            self.assertEqual(run("verify", "--no-system", "--trust", EXAMPLES / f"{kind}-root.pem", "--time", at, chain).code, 0)
            self.assertEqual(run("verify", "--no-system", "--trust", EXAMPLES / f"{other}-root.pem", "--time", at, chain).code, 1)
            self.assertEqual(run("verify", "--time", at, chain).code, 1)

    def test_RealChainsVerifyInTheirTime(self):
        for leaf, issuer, within, outside in [
            ("cryptography.io.pem", "rapidssl_sha256_ca_g3.pem", "2015-01-01T00:00:00Z", ["2014-10-15T12:09:31Z", "2018-11-16T01:15:04Z"]),
            ("cryptography-scts.pem", "letsencryptx3.pem", "2018-10-01T00:00:00Z", ["2018-09-26T19:56:32Z", "2018-12-25T19:56:34Z"]),
        ]:
            if not (VECTORS / leaf).exists():
                self.skipTest("python3-cryptography-vectors is not installed")
            arguments = ["verify", "--no-system", "--trust", VECTORS / issuer, VECTORS / leaf, "--json", "--time"]
            good = run(*arguments, within)
            self.assertEqual((good.code, len(good.json()["chain"])), (0, 2))
            for at, code in zip(outside, (9, 10)):
                bad = run(*arguments, at)
                self.assertEqual((bad.code, bad.json()["error"]["code"], bad.json()["error"]["depth"]), (1, code, 0))

    def test_TrustAndIntermediatesMayBeGivenSeveralTimes(self):
        several = ["--intermediates", pki.file("bound"), "--intermediates", pki.file("intermediate")]
        self.assertEqual(self.verify(pki.file("leaf"), *several, trust=["alone", "root"]).code, 0)
        self.assertEqual(run("verify", "--no-system", f"--trust={pki.file('root')}", f"--time={NOW}", "--", pki.file("leaf", "intermediate")).code, 0)

    def test_PlatformRootsAreTrustedUnlessSwitchedOff(self):
        bundle = Path("/etc/ssl/certs/ca-certificates.crt")
        if not bundle.exists():
            self.skipTest("no bundle of roots")
        root = self.write("platform.pem", blocks_of(bundle.read_text())[0])
        at = run("verify", "--json", "--no-system", "--trust", root, root).json()
        at = at["chain"][0]["validFrom"] if "chain" in at else at["error"]["certificate"]["validFrom"]
        self.assertEqual(run("verify", "--time", at, root).code, 0)
        self.assertEqual(run("verify", "--time", at, "--no-system", "--trust", pki.file("root"), root).code, 1)

    def test_EnvironmentChangesNothing(self):
        empty = self.write("empty-bundle.pem", "")
        environment = {**os.environ, "SSL_CERT_FILE": str(empty), "SSL_CERT_DIR": str(scratch), "OPENSSL_CONF": str(empty)}
        self.assertEqual(run("roots", "--count", env=environment).out, run("roots", "--count").out)
        environment["SSL_CERT_FILE"] = str(pki.file("root"))
        self.assertEqual(run("verify", "--time", NOW, pki.file("leaf", "intermediate"), env=environment).code, 1)


class CertificateText(ToolTest):
    def accepts(self, name, content):
        for how in ("file", "stdin"):
            path = self.write(name, content)
            result = self.verify("-", "--json", stdin=path.read_bytes()) if how == "stdin" else self.verify(path, "--json")
            self.assertEqual((result.code, result.err), (0, b""), result.text)
            expected = [fingerprint(pki.der[each]) for each in ("leaf", "intermediate", "root")]
            self.assertEqual([each["sha256"] for each in result.json()["chain"]], expected)

    def test_TextAroundBlocksIsSkipped(self):
        self.accepts("showcerts.txt", "CONNECTED(00000003)\n---\nCertificate chain\n 0 s:O = Test, CN = leaf\n   i:O = Test, CN = intermediate\n"
                     + "   a:PKEY: id-ecPublicKey, 256 (bit); sigalg: ecdsa-with-SHA256\n" + pki.text["leaf"]
                     + " 1 s:O = Test, CN = intermediate\n   i:O = Test, CN = root\n" + pki.text["intermediate"]
                     + "---\nServer certificate\nsubject=O = Test, CN = leaf\n---\nNo client certificate CA names sent\n-----\nDONE\n")  # fmt: skip
        attributes = "Bag Attributes\n    localKeyID: 01\nsubject=CN = leaf\n"
        self.accepts("bag.pem", attributes + pki.text["leaf"] + "\n\n# more\n" + pki.text["intermediate"].rstrip())
        noise = bytes(byte for byte in range(256) if byte != 0x2D) * 50
        self.accepts("noise-around.pem", noise + b"\n" + pki.text["leaf"].encode() + noise + b"\n" + pki.text["intermediate"].encode() + noise)

    def test_LineEndsAndMarksDoNotMatter(self):
        chain = pki.text["leaf"] + pki.text["intermediate"]
        self.accepts("crlf.pem", chain.replace("\n", "\r\n"))
        self.accepts("cr.pem", chain.replace("\n", "\r"))
        self.accepts("mixed.pem", pki.text["leaf"].replace("\n", "\r\n") + pki.text["intermediate"])
        self.accepts("indented.pem", "".join(f"  {line}\t\n" for line in chain.splitlines()))
        self.accepts("no-end.pem", chain.rstrip("\n"))
        # The mark must not hide the leaf, or the intermediate would be taken for it.
        self.accepts("bom.pem", b"\xef\xbb\xbf" + chain.encode())

    def test_NulBytesBetweenBlocksAreText(self):
        self.accepts("nul.pem", b"\0\0\n" + pki.text["leaf"].encode() + b"\0\n" + pki.text["intermediate"].encode() + b"\0" * 1000)

    def test_KeysBesideCertificatesArePassedOver(self):
        plain = (pki.folder / "leaf.key").read_text()
        encrypted = pki.openssl("pkcs8", "-topk8", "-in", "leaf.key", "-passout", "pass:secret").decode()
        old = pki.openssl("ec", "-in", "leaf.key", "-aes128", "-passout", "pass:secret").decode()
        self.assertIn("DEK-Info", old)
        request, parameters = (pki.folder / "leaf.csr").read_text(), pki.openssl("ecparam", "-name", "P-256").decode()
        for others in (plain, encrypted, old, request, parameters, plain + old + encrypted):
            self.accepts("key-first.pem", others + pki.text["leaf"] + pki.text["intermediate"])
            self.accepts("key-last.pem", pki.text["leaf"] + others + pki.text["intermediate"] + others)

    def test_DerIsTaken(self):
        der = self.write("leaf.der", pki.der["leaf"])
        intermediate, root = (self.write(name + ".der", pki.der[name]) for name in ("intermediate", "root"))
        self.assertEqual(self.verify(der, "--intermediates", intermediate, trust=[root]).code, 0)
        self.assertEqual(self.verify(self.write("trailing.der", pki.der["leaf"] + b"\0trailing\n"), trust=["intermediate"]).code, 0)
        self.assertEqual(self.verify("-", trust=["intermediate"], stdin=pki.der["leaf"]).code, 0)

    def test_OldLabelIsTaken(self):
        self.accepts("x509.pem", pki.text["leaf"].replace("CERTIFICATE", "X509 CERTIFICATE") + pki.text["intermediate"])

    def refuses(self, name, content, *said, line=None):
        """The same complaint, whatever the file is given as, and that it names the line in all of them."""
        path = self.write(name, content)
        place = f":{line}: " if line else ": "
        self.assertInputError(self.verify(path), f"{path}{place}", *said)
        self.assertInputError(self.verify("-", stdin=path.read_bytes()), f"standard input{place}", *said)
        self.assertInputError(self.verify(pki.file("leaf"), trust=[path]), f"{path}{place}", *said)
        self.assertInputError(self.verify(pki.file("leaf"), "--intermediates", path), f"{path}{place}", *said)

    def test_FilesThatHoldNoCertificateAreRefused(self):
        self.refuses("empty", b"", "is empty")
        neither = "is neither PEM text nor a certificate in DER"
        self.refuses("blank", b"\n \n", neither)
        self.refuses("text", "This is a text.\n", neither)
        self.refuses("noise", os.urandom(4096).replace(b"\x30", b"\x31") + b"\xff", neither)
        self.refuses("nuls", bytes(4096), neither)
        self.refuses("cut.der", pki.der["leaf"][:200], neither, "(")
        self.refuses("length.der", b"\x30\x84\xff\xff\xff\xff" + b"\x30" * 64, neither)
        self.refuses("nested.der", b"\x30\x80" * 50000, neither)
        self.refuses("key.der", pki.openssl("pkey", "-in", "leaf.key", "-outform", "DER"), neither)
        self.refuses("utf16", (pki.text["leaf"]).encode("utf-16"), "is text in UTF-16")
        self.refuses("utf16be", b"\xfe\xff" + pki.text["leaf"].encode("utf-16-be"), "is text in UTF-16")
        self.refuses("utf16-no-mark", pki.text["leaf"].encode("utf-16-le"), neither)
        encrypted = pki.openssl("pkcs8", "-topk8", "-in", "leaf.key", "-passout", "pass:secret")
        self.refuses("encrypted", encrypted, "holds no certificate, only 'ENCRYPTED PRIVATE KEY'")
        self.refuses("request", (pki.folder / "leaf.csr").read_bytes() * 3, "holds no certificate, only 'CERTIFICATE REQUEST'\n")
        self.refuses("evil-label", pem(b"x", "\x1b[31mKEY"), "'\\u{1B}[31mKEY' is not a label", line=1)

    def test_DamagedBlocksAreRefusedWithTheirLine(self):
        leaf = pki.text["leaf"].splitlines()
        last = len(leaf)

        def with_line(number, text):
            return "\n".join(leaf[: number - 1] + [text] + leaf[number:]) + "\n"

        self.refuses("cut-middle", pki.text["leaf"][:300], "the block that begins here has no END line", line=1)
        self.refuses("cut-second", pki.text["root"] + "text\n" + pki.text["leaf"][:300], "has no END line", line=pki.text["root"].count("\n") + 2)
        self.refuses("cut-first", pki.text["root"][:300] + "\n" + pki.text["leaf"], "has no END line", line=1)
        self.refuses("begin-only", "-----BEGIN CERTIFICATE-----\n", "has no END line", line=1)
        self.refuses("begin-only-no-end", "-----BEGIN ", "has no END line", line=1)
        self.refuses("mismatch", with_line(last, "-----END PRIVATE KEY-----"), "BEGIN says 'CERTIFICATE' and END says 'PRIVATE KEY'", line=last)
        self.refuses("key-mismatch", with_line(1, "-----BEGIN PRIVATE KEY-----"), "BEGIN says 'PRIVATE KEY' and END says 'CERTIFICATE'", line=last)
        self.refuses("begin-dashes", with_line(1, "-----BEGIN CERTIFICATE----"), "the BEGIN line does not end with -----", line=1)
        self.refuses("end-dashes", with_line(last, "-----END CERTIFICATE"), "the END line does not end with -----", line=last)
        self.refuses("character", with_line(3, "!" + leaf[2][1:]), "wrong character, '!'", line=3)
        self.refuses("character-crlf", with_line(3, "!" + leaf[2][1:]).replace("\n", "\r\n"), "wrong character, '!'", line=3)
        self.refuses("character-cr", with_line(3, "!" + leaf[2][1:]).replace("\n", "\r"), "wrong character, '!'", line=3)
        self.refuses("character-bom", "\ufeff" + with_line(3, "!" + leaf[2][1:]), "wrong character, '!'", line=3)
        self.refuses("nul-inside", with_line(3, "\0" + leaf[2][1:]), "wrong character, byte 0x00", line=3)
        self.refuses("escape-inside", with_line(3, "\x1b" + leaf[2][1:]), "wrong character, byte 0x1B", line=3)
        self.refuses("url-base64", with_line(3, "-" + leaf[2][1:]), "wrong character, '-'", line=3)
        self.refuses("short-line", with_line(3, leaf[2][1:]), "base 64 is cut off", line=last - 1)
        self.refuses("padding", with_line(last - 1, leaf[-2].rstrip("=") + "====="), "base 64 is wrongly padded", line=last - 1)
        self.refuses("padding-inside", with_line(3, leaf[2][:-1] + "="), "goes on after its padding", line=4)
        self.refuses("header", with_line(1, leaf[0] + "\nProc-Type: 4,ENCRYPTED\n"), "header lines", line=2)
        self.refuses("nothing-inside", leaf[0] + "\n" + leaf[-1] + "\n", "the certificate does not parse", line=1)
        self.refuses("not-der", leaf[0] + "\nAAAA\n" + leaf[-1] + "\n", "the certificate does not parse: ", line=1)
        behind = pki.text["root"].count("\n") + 1
        self.refuses("not-der-second", pki.text["root"] + leaf[0] + "\nAAAA\n" + leaf[-1] + "\n", "does not parse", line=behind)
        trusted = pki.text["leaf"].replace("CERTIFICATE", "TRUSTED CERTIFICATE")
        self.refuses("trusted", trusted, "a TRUSTED CERTIFICATE is not read", "openssl x509", line=1)

    def test_EveryCutIsNoticed(self):
        text = pki.text["leaf"]
        for length in range(1, len(text.rstrip()) - 4, 23):
            self.assertInputError(self.verify("-", stdin=text[:length].encode()), "standard input")

    def test_FlippedBytesNeverAbort(self):
        der = pki.der["leaf"]
        for at in range(0, len(der), 7):
            changed = bytearray(der)
            changed[at] ^= 0xFF
            result = self.verify("-", trust=["intermediate"], stdin=bytes(changed))
            self.assertIn(result.code, (1, 2))
            self.assertEqual(bool(result.out), result.code == 1)

    def test_WhatCannotBeOpenedIsNamed(self):
        self.assertInputError(self.verify(scratch / "nowhere"), f"{scratch / 'nowhere'}: No such file or directory")
        self.assertInputError(self.verify(""), "'': No such file or directory")
        self.assertInputError(self.verify(scratch), f"{scratch}: Is a directory")
        self.assertInputError(self.verify(pki.file("leaf"), trust=[scratch]), f"{scratch}: Is a directory")
        self.assertInputError(run("hash", scratch), f"{scratch}: Is a directory")
        self.assertInputError(self.verify(self.write("x", "x") / "below"), f"{scratch / 'x' / 'below'}: Not a directory")
        self.assertInputError(self.verify("n" * 5000), "nnn", "File name too long")
        self.assertInputError(self.verify("/dev/null"), "/dev/null: is empty")

    def test_NoPermissionIsSaid(self):
        if os.geteuid() == 0:
            self.skipTest("root may read everything")
        path = self.write("forbidden", pki.text["leaf"])
        path.chmod(0)
        self.assertInputError(self.verify(path), f"{path}: Permission denied")
        self.assertInputError(run("hash", path), f"{path}: Permission denied")

    def test_FifoWithoutDataIsEmpty(self):
        path = scratch / "fifo"
        os.mkfifo(path)
        writer = threading.Thread(target=lambda: os.close(os.open(path, os.O_WRONLY)))
        writer.start()
        self.assertInputError(self.verify(path), f"{path}: is empty")
        writer.join()

    def test_FifoWithDataIsRead(self):
        path = scratch / "fifo-data"
        os.mkfifo(path)
        writer = threading.Thread(target=lambda: path.write_text(pki.text["leaf"] + pki.text["intermediate"]))
        writer.start()
        self.assertEqual(self.verify(path).code, 0)
        writer.join()


class Hostile(ToolTest):
    """Text in certificates and file names that would play with the terminal or with the reader."""

    NAMES = {
        "escape": (b"\x1b[31mred\x1b[2J\x07", rb"CN=\\1B\[31mred"),
        "line ends": (b"a\r\ngood: the chain\n\x08\x7f\0", rb"CN=a\\0D\\0Agood"),
        "override": ("a\u202egnp.exe\u2066\u200f".encode(), rb"CN=a\\u\{202E\}gnp.exe\\u\{2066\}\\u\{200F\}"),
        "C1": ("\u009b31m\u0085\u009d".encode(), rb"CN=\\u\{9B\}31m\\u\{85\}\\u\{9D\}"),
        "invisible": ("a\u200bb\u2060\ufeff".encode(), rb"CN=a\\u\{200B\}b\\u\{2060\}\\u\{FEFF\}"),
    }

    def test_SubjectsAreMadeHarmless(self):
        for what, (name, shown) in self.NAMES.items():
            with self.subTest(what):
                path = self.write("hostile.der", pki.patched(name))
                good = self.verify(path, trust=[path])
                self.assertEqual(good.code, 0)
                self.assertHarmless(good.out)
                self.assertRegex(good.out, shown)
                bad = self.verify(path)
                self.assertEqual(bad.code, 1)
                self.assertHarmless(bad.out)
                self.assertRegex(bad.out, shown)
                self.assertHarmless(self.verify(path, "--json", trust=[path]).out)
                self.assertHarmless(self.verify(path, "--json").out)

    def test_OrdinaryForeignTextIsShownAsItIs(self):
        path = self.write("foreign.der", pki.patched("Größe 日本 🙂".encode()))
        self.assertIn("CN=Größe 日本 🙂", self.verify(path, trust=[path]).text)
        self.assertEqual(self.verify(path, "--json", trust=[path]).json()["chain"][0]["subject"], "CN=Größe 日本 🙂....., O=Test")

    def test_NamesThatHoldNoTextAreRefused(self):
        # The last is a surrogate without its partner, in a string of two bytes a character.
        for name, tag in ((b"\x9b31m\xff\xe2\x1b[2J", None), (b"\xc0\x9b[2J", None), (b"\xed\xa0\x80", None), (b"\xd8\0\0a", 0x1E)):
            path = self.write("no-text.der", pki.patched(name, tag))
            self.assertInputError(self.verify(path, trust=[path]), f"{path}: is neither PEM text nor a certificate in DER (")

    def test_FileNamesAreMadeHarmless(self):
        folder = scratch / "hostile"
        folder.mkdir()
        for name in (b"\x1b[31mred", b"\xe2\x1b[2J", b"\x9b2J", b"\xc3\x1b[2Jx", "a\u202eb".encode(), b"a\nb", b"\xff\xfe"):
            with self.subTest(name):
                missing = run("hash", b"./" + name, cwd=folder)
                self.assertEqual((missing.code, missing.out), (2, b""))
                self.assertHarmless(missing.err)
                self.assertHarmless(run("verify", b"./" + name, cwd=folder).err)
                (folder / os.fsdecode(name)).write_bytes(b"abc")
                listed = run("hash", name, cwd=folder)
                checked = run("hash", "--check", "-", stdin=listed.out, cwd=folder)
                self.assertEqual((checked.code, checked.err), (0, b""))
                self.assertHarmless(checked.out)
                self.assertEqual(checked.out.count(b"\n"), 1)
                self.assertHarmless(run("hash", "--json", name, cwd=folder).out)
                self.assertHarmless(run("verify", name, cwd=folder).err)


class Volume(ToolTest):
    """Much input, which must take neither long nor all of the memory."""

    times = []

    @classmethod
    def tearDownClass(cls):
        for what, seconds in cls.times:
            print(f"{what}: {seconds:.2f} s", file=sys.stderr)

    def timed(self, what, action):
        began = time.monotonic()
        result = action()
        took = time.monotonic() - began
        self.times.append((what, took))
        self.assertLess(took, FEW_SECONDS, what)
        return result

    def many(self, how):
        """Ten thousand certificates: with different names, with one name, or all the same."""
        der, count, random = pki.der["template"], 10000, 1
        for index in range(count):
            random = random * 1103515245 + 12345 & 0x7FFFFFFF
            if how == "different":
                yield pem(der.replace(b"N" * 24, b"%024d" % random))
            elif how == "one name":
                yield pem(der[:-8] + b"%08d" % index)
            else:
                yield pki.text["template"]

    def test_TenThousandBlocks(self):
        for how in ("different", "one name", "the same"):
            many = "".join(self.many(how))
            self.assertEqual(many.count("BEGIN"), 10000)
            path = self.write("many.pem", many)
            with self.subTest(how):
                chain = self.write("many-chain.pem", pki.text["leaf"] + many + pki.text["intermediate"])
                usual = pki.file("leaf", "intermediate")
                for role, expected, action in [
                    ("chain", 0, lambda: self.verify(chain)),
                    ("chain, bad", 1, lambda: self.verify(path)),
                    ("trust", 0, lambda: self.verify(usual, trust=[path, "root"])),
                    ("trust, bad", 1, lambda: self.verify(usual, trust=[path])),
                ]:
                    self.assertEqual(self.timed(f"10000 blocks ({how}) as {role}", action).code, expected)

    def test_TenThousandKeysMakeAShortMessage(self):
        path = self.write("keys.pem", (pki.folder / "leaf.key").read_text() * 10000 + "".join(pem(b"x", f"KIND {index}") for index in range(1000)))
        result = self.timed("10000 keys", lambda: self.verify(path))
        self.assertInputError(result, f"{path}: holds no certificate, only ", "PRIVATE KEY")
        self.assertLess(len(result.message), 500)

    def test_HostileTextsTakeLittleMemory(self):
        for what, text, line in [
            ("BEGIN only", b"-----BEGIN X\n" * (16 * MIB // 13), 1),
            ("empty lines", b"-----BEGIN CERTIFICATE-----\n" + b"\n" * (16 * MIB) + b"!\n-----END CERTIFICATE-----\n", 16 * MIB + 2),
            ("one line", b"-----BEGIN CERTIFICATE-----\n" + b"A" * (16 * MIB) + b"\n-----END CERTIFICATE-----\n", 1),
            ("long label", b"-----BEGIN " + b"A" * (16 * MIB) + b"-----\n-----END X-----\n", 2),
            ("long label that is none", b"-----BEGIN " + b"a\x1b" * (8 * MIB) + b"-----\n-----END X-----\n", 1),
        ]:
            path = self.write("hostile.pem", text)
            result = self.timed(what, lambda: limited(["verify", path], 512))
            self.assertEqual((result.code, result.out), (2, b""), what)
            self.assertTrue(result.message.startswith(f"cry: {path}:{line}: "), result.message[:200])
            self.assertLess(len(result.message), 1000, what)

    def test_EndlessAndLargeFilesAreRefused(self):
        large = "is larger than 64 MiB"
        self.assertInputError(self.timed("/dev/zero", lambda: limited(["verify", "/dev/zero"], 512)), "/dev/zero: " + large)
        self.assertInputError(limited(["verify", "--trust", "/dev/zero", pki.file("leaf")], 512), "/dev/zero: " + large)
        self.assertInputError(limited(["hash", "--check", "/dev/zero"], 512), "/dev/zero: " + large)
        with open("/dev/zero", "rb") as zero:
            self.assertInputError(run("verify", "-", stdin=zero), "standard input: " + large)
        path = scratch / "100MB"
        with open(path, "wb") as file:
            file.truncate(100 * 1000 * 1000)
        self.assertInputError(self.timed("100 MB", lambda: self.verify(path)), f"{path}: " + large)
        path.unlink()

    def test_ListsThatAreNoneMakeFewMessages(self):
        path = self.write("no-list", b"x\n" * 500000)
        result = self.timed("500000 bad lines", lambda: run("hash", "--check", path))
        self.assertEqual((result.code, result.out), (2, b""))
        self.assertLess(result.err.count(b"\n"), 20)
        self.assertIn(f"{path}:1: ", result.message)
        self.assertIn("and 499990 further lines", result.message)

    def test_NothingLeaks(self):
        if b"__asan_init" in Path(TOOL).read_bytes():
            self.skipTest("the program looks for leaks itself")
        if not shutil.which("valgrind"):
            self.skipTest("valgrind is not installed")
        damaged = self.write("leak.pem", pki.text["leaf"] + pki.text["root"].replace("M", "!", 1))
        listed = self.write("leak.sums", hashlib.sha256(b"").hexdigest() + "  /dev/null\nbad\n" + "0" * 64 + "  /nowhere\n")
        for expected, arguments in [
            (0, ["verify", "--no-system", "--trust", pki.file("root"), "--time", NOW, pki.file("leaf", "intermediate")]),
            (1, ["verify", "--no-system", "--trust", pki.file("root"), "--time", NOW, pki.file("expired", "intermediate")]),
            (2, ["verify", "--no-system", "--trust", pki.file("root"), damaged]),
            (2, ["hash", "--check", listed]),
            (2, ["frob"]),
        ]:
            with self.subTest(arguments):
                watched = ["valgrind", "-q", "--error-exitcode=99", "--leak-check=full", "--errors-for-leak-kinds=definite,indirect"]
                done = subprocess.run([*watched, TOOL, *arguments], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(done.returncode, expected, done.stderr.decode()[-3000:])


class Hash(ToolTest):
    ALGORITHMS = {"md5": "md5", "sha1": "sha1", "sha224": "sha224", "sha256": "sha256", "sha384": "sha384", "sha512": "sha512",
                  "sha3-224": "sha3_224", "sha3-256": "sha3_256", "sha3-384": "sha3_384", "sha3-512": "sha3_512"}  # fmt: skip
    NAMES = [b"plain", b"with blank", b"back\\slash", b"line\nend", b"carriage\rreturn", b"all\\\n\r", b"no utf8 \xff\xfe\x80", b"-dash", b"--",
             b"--check", b"*star", b"[a]", b"[plain,b]", b"{a}", b"%%", b"++", b"hash", b"#comment", b"\\", b" leading", b"trailing ", b"\x1b[31m",
             "ümläut".encode()]  # fmt: skip

    @classmethod
    def setUpClass(cls):
        cls.folder = scratch / "hash"
        cls.folder.mkdir()
        for index, name in enumerate(cls.NAMES):
            (cls.folder / os.fsdecode(name)).write_bytes(bytes([index]) * index * 1000)

    def test_DigestsAreRight(self):
        for data in (b"", b"abc", bytes(range(256)) * 5000):
            for name, reference in self.ALGORITHMS.items():
                self.assertEqual(run("hash", "--algorithm", name, stdin=data).text, hashlib.new(reference, data).hexdigest() + "  -\n")

    def test_AlgorithmNamesAreTakenInAnyCaseAndByTheModulesName(self):
        for name in ("SHA512", "Sha512", "CRY_HASH_ALGORITHM_SHA2_512"):
            self.assertEqual(run("hash", "--algorithm", name, stdin=b"abc").text, hashlib.sha512(b"abc").hexdigest() + "  -\n")

    def test_LinesAreThoseOfTheCoreUtilities(self):
        for algorithm in ("md5", "sha1", "sha224", "sha256", "sha384", "sha512"):
            program = shutil.which(algorithm + "sum")
            if not program:
                self.skipTest(f"{algorithm}sum is not installed")
            for names in ([[name] for name in self.NAMES], [self.NAMES])[algorithm != "sha256"]:
                expected = subprocess.run([program, "--", *names], cwd=self.folder, stdout=subprocess.PIPE, check=True).stdout
                result = run("hash", "--algorithm", algorithm, "--", *names, cwd=self.folder)
                self.assertEqual((result.code, result.out, result.err), (0, expected, b""))

    def test_NamesNeedTheDashesOnlyForADash(self):
        for name in self.NAMES:
            if not name.startswith(b"-"):
                content = (self.folder / os.fsdecode(name)).read_bytes()
                self.assertIn(hashlib.sha256(content).hexdigest().encode(), run("hash", name, cwd=self.folder).out, name)
        self.assertIn(hashlib.sha256(b"").hexdigest(), run("hash", "plain", "--", "-dash", cwd=self.folder).text)

    def test_ListsOfTheCoreUtilitiesAreRead(self):
        for algorithm in ("md5", "sha256", "sha512"):
            program = shutil.which(algorithm + "sum")
            if not program:
                self.skipTest(f"{algorithm}sum is not installed")
            for mode in ("--binary", "--text"):
                listed = subprocess.run([program, mode, "--", *self.NAMES], cwd=self.folder, stdout=subprocess.PIPE, check=True).stdout
                for text in (listed, listed.rstrip(b"\n"), b"\n".join(line[:16].upper() + line[16:] for line in listed.split(b"\n"))):
                    result = run("hash", "--algorithm", algorithm, "--check", "-", stdin=text, cwd=self.folder)
                    self.assertEqual((result.code, result.err), (0, b""))
                    self.assertEqual(result.out.count(b": OK\n"), len(self.NAMES))

    def test_CheckTellsGoodBadMissingAndMalformed(self):
        good, nothing = hashlib.sha256(b"").hexdigest(), "0" * 64
        lines = [f"{good}  plain", f"{nothing}  plain", f"{good}  missing", "no line", "", "# comment", f"{good}\tplain", f"{good} plain",
                 f"{good[:-1]}  plain", f"{good[:-1]}x  plain", f"{good}  ", f"\\{good}  bad\\escape", f"{good}  plain\0x",
                 f"{good} *plain"]  # fmt: skip
        listed = self.write("mixed.sums", "\n".join(lines) + "\n")
        result = run("hash", "--check", listed, cwd=self.folder)
        self.assertEqual((result.code, result.text), (1, "plain: OK\nplain: FAILED\nmissing: UNREADABLE\nplain: OK\n"))
        malformed = "is not a line of 64 hexadecimal digits, two blanks and a file name"
        expected = ["cry: missing: No such file or directory"] + [f"cry: {listed}:{number}: {malformed}" for number in (4, 7, 8, 9, 10, 11, 12, 13)]
        self.assertEqual(result.message.splitlines(), expected + ["cry: 1 digest did not match"])
        answer = run("hash", "--check", "--json", listed, cwd=self.folder)
        self.assertEqual((answer.code, answer.json()["verdict"]), (1, "bad"))
        self.assertEqual([each["verdict"] for each in answer.json()["files"]], ["OK", "FAILED", "UNREADABLE", "OK"])

    def test_CheckEndsWithTwoWhenNothingIsWrongButSomethingUnread(self):
        good = hashlib.sha256(b"").hexdigest()
        for lines in (f"{good}  plain\n{good}  missing\n", f"{good}  plain\nno line\n"):
            self.assertEqual(run("hash", "--check", stdin=lines.encode(), cwd=self.folder).code, 2)
            self.assertEqual(run("hash", "--check", "--json", stdin=lines.encode(), cwd=self.folder).json()["verdict"], "unknown")
        self.assertEqual(run("hash", "--check", "--json", stdin=f"{good}  plain\r\n".encode(), cwd=self.folder).json()["verdict"], "good")

    def test_ListsThatAreNoneAreRefused(self):
        for content in (b"", b"\n\n# nothing\n"):
            path = self.write("nothing.sums", content)
            self.assertInputError(run("hash", "--check", path), f"{path}: holds no line of a digest of 64 digits (see --algorithm) and a file name")
        other = run("hash", "--algorithm", "md5", "--check", "-", stdin=b"0" * 64 + b"  plain\n", cwd=self.folder)
        self.assertEqual((other.code, other.out), (2, b""))
        self.assertIn("standard input:1: is not a line of 32 hexadecimal digits", other.message)
        self.assertInputError(run("hash", "--check", self.folder), f"{self.folder}: Is a directory")
        zeroed = (hashlib.sha256(b"").hexdigest() + "  plain\0").encode()
        self.assertEqual(run("hash", "--check", stdin=zeroed * 2, cwd=self.folder).code, 2)

    def test_OneUnreadableFileDoesNotHideTheOthers(self):
        result = run("hash", "missing", ".", "plain", cwd=self.folder)
        self.assertEqual((result.code, result.text), (2, hashlib.sha256(b"").hexdigest() + "  plain\n"))
        self.assertEqual(result.message, "cry: missing: No such file or directory\ncry: .: Is a directory\n")
        answer = run("hash", "--json", "missing", "plain", cwd=self.folder)
        self.assertEqual((answer.code, [each["file"] for each in answer.json()["files"]]), (2, ["plain"]))

    def test_StandardInputIsEmptyTheSecondTime(self):
        result = run("hash", "-", "-", stdin=b"abc")
        self.assertEqual(result.text, f"{hashlib.sha256(b'abc').hexdigest()}  -\n{hashlib.sha256(b'').hexdigest()}  -\n")

    def test_JsonHoldsFilesAndDigests(self):
        answer = run("hash", "--json", "--algorithm", "sha1", "plain", b"back\\slash", cwd=self.folder).json()
        self.assertEqual(answer["algorithm"], "CRY_HASH_ALGORITHM_SHA1")
        self.assertEqual(answer["files"][0], {"file": "plain", "digest": hashlib.sha1(b"").hexdigest()})
        self.assertEqual(answer["files"][1]["file"], "back\\slash")


class Roots(ToolTest):
    def test_CountIsThatOfTheList(self):
        answer = run("roots", "--json").json()
        self.assertEqual(answer["count"], len(answer["roots"]))
        self.assertEqual(run("roots", "--count").text, f"{answer['count']}\n")
        self.assertEqual(run("roots", "--count", "--json").json()["count"], answer["count"])
        self.assertNotIn("roots", run("roots", "--count", "--json").json())

    def test_ListIsWhatThePlaceHolds(self):
        answer = run("roots", "--json").json()
        place = Path(answer["source"])
        if not answer["source"] or not place.is_file():
            self.skipTest("the roots are in no single file")
        held = {fingerprint(der_of(block)) for block in blocks_of(place.read_text(errors="replace"))}
        self.assertEqual({each["sha256"] for each in answer["roots"]}, held)
        self.assertEqual(answer["changed"], time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(place.stat().st_mtime)))

    def test_TextEndsWithTheSource(self):
        answer, result = run("roots", "--json").json(), run("roots")
        self.assertEqual((result.code, result.err), (0, b""))
        self.assertHarmless(result.out)
        if answer["source"]:
            self.assertRegex(result.text, rf"\n{answer['count']} roots? from {re.escape(answer['source'])}, last changed {answer['changed']}, ")
        self.assertEqual(result.text.count("   SHA-256  "), answer["count"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
