#!/usr/bin/env python3
"""`cry verify`: chains, the text they come in, and hostile input. CRY_TOOL names the program."""

import calendar
import hashlib
import json
import os
import re
import subprocess
import threading
import time
import unittest
from pathlib import Path

from domain_names import BAD
from peers import blocks_of, element, elements, joined, pem
from pki_fixture import EXAMPLES, NOW, VerifyTest, fingerprint, pki
from terminal import run_on_terminal
from tool import MIB, instrumented, limited, run, scratch

VECTORS = Path("/usr/lib/python3/dist-packages/cryptography_vectors/x509")


def setUpModule():
    pki.make()


class Arguments(VerifyTest):
    def test_BadTimesAreRefused(self):
        for index, bad in enumerate(["", "0", "1769860800", "now", "2026-01-31", "2026-01-31T12:00:00", "2026-01-31t12:00:00z",
                    "2026-01-31 12:00:00Z", " " + NOW, NOW + " ", "2026-01-31T12:00:00+00:00", "2026-01-31T12:00:00.5Z", "2026-13-01T00:00:00Z",
                    "2026-01-31T24:00:00Z", "2026-01-31T12:60:00Z",
                    "10000-01-01T00:00:00Z", "-001-01-01T00:00:00Z", "２０２６-01-31T12:00:00Z"]):  # fmt: skip
            # As a word of its own a text with a hyphen would be an option.
            arguments = ["--time", bad] if index % 2 and not bad.startswith("-") else ["--time=" + bad]
            with self.subTest(arguments):
                result = run("verify", *arguments, EXAMPLES / "rsa-chain.pem")
                self.assertInputError(result, f"--time: '{bad}' is not a time in UTC as 2026-01-31T12:00:00Z")
        for bad in ("2026-02-30T00:00:00Z", "2025-02-29T00:00:00Z", "2026-04-31T00:00:00Z", "2026-02-00T00:00:00Z"):
            result = run("verify", "--time", bad, EXAMPLES / "rsa-chain.pem")
            self.assertInputError(result, f"--time: '{bad}' is ")

    def test_ExtremeTimesAreTaken(self):
        self.assertEqual(self.verify(pki.file("leaf", "intermediate"), at="2024-02-29T00:00:00Z").code, 0)
        for at, code in (("0000-01-01T00:00:00Z", 9), ("1900-01-01T00:00:00Z", 9), ("9999-12-31T23:59:59Z", 10)):
            result = self.verify(pki.file("leaf", "intermediate"), "--json", at=at)
            self.assertEqual((result.code, result.json()["failure"]["code"], result.json()["time"]), (1, code, at))

    def test_StandardInputIsGivenOnce(self):
        for arguments in (["--trust", "-", "-"], ["--no-system", "--trust", "-", "--intermediates", "-", "x"], ["-", "x", "-"]):
            self.assertInputError(run("verify", *arguments), "only one of the inputs can be standard input")

    def test_TrustInNothingIsRefused(self):
        self.assertInputError(run("verify", "--no-system", EXAMPLES / "rsa-chain.pem"), "nothing is trusted", "--trust FILE")


class Verify(VerifyTest):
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
            "key": result["chain"][0]["key"], "signatureAlgorithm": "ecdsa-with-SHA256", "sha256": fingerprint(pki.der["leaf"]),
        })  # fmt: skip

    def test_BadChainIsExplained(self):
        result = self.verify(pki.file("expired", "intermediate"))
        self.assertEqual((result.code, result.err), (1, b""))
        lines = result.text.split("\n")
        self.assertEqual(lines[0], f"bad: the chain does not verify at {NOW}")
        self.assertEqual(lines[2:4], ["error 10 at depth 0: certificate has expired", "it speaks of CN=expired, O=Test"])
        self.assertIn("   valid        2020-01-01T00:00:00Z to 2025-01-01T00:00:00Z", lines)
        self.assertIn("   SHA-256      " + fingerprint(pki.der["expired"]), lines)
        failure = self.verify(pki.file("expired", "intermediate"), "--json").json()["failure"]
        self.assertEqual((failure["code"], failure["text"], failure["depth"]), (10, "certificate has expired", 0))
        self.assertEqual(failure["certificate"]["subject"], "CN=expired, O=Test")

    def test_MissingIssuerComesWithAHint(self):
        self.assertIn("(see --intermediates and --trust)", self.verify(pki.file("leaf")).text)
        self.assertIn("(see --trust)", self.verify(pki.file("alone")).text)

    # Chain (the leaf first), trusted, time, OpenSSL's error (0: good), then the depth of the error
    # or the length of the chain.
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
        groups = {}
        for chain, trust, at, error, place in self.VERDICTS:
            groups.setdefault((*trust, at), []).append((chain, error, place))
        for (*trust, at), rows in groups.items():
            # One more file, so that there are always several.
            result = self.verify(pki.file("root"), "--json", *(pki.file(*chain) for chain, _, _ in rows), trust=trust, at=at)
            for answer, (chain, error, place) in zip(result.json()["files"], rows, strict=False):
                with self.subTest(chain=chain, trust=trust, at=at):
                    self.assertEqual(answer["file"], str(pki.file(*chain)))
                    self.check(answer, chain, trust, at, error, place)
            self.assertEqual(len(result.json()["files"]), len(rows) + 1)

    def check(self, answer, chain, trust, at, error, place):
        """Compares an answer with that of the openssl command."""
        leaf, rest = pki.file(chain[0]), pki.file(*chain[1:]) if chain[1:] else None
        seconds = calendar.timegm(time.strptime(at, "%Y-%m-%dT%H:%M:%SZ"))
        reference = subprocess.run(
            ["openssl", "verify", "-partial_chain", "-attime", str(seconds), "-no-CApath", "-no-CAstore", "-show_chain",
             "-CAfile", pki.file(*trust), *(["-untrusted", rest] if rest else []), leaf],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)  # fmt: skip
        self.assertEqual(answer["verdict"], "bad" if error else "good", answer)
        self.assertEqual(reference.returncode != 0, bool(error), reference.stderr)
        if not error:
            self.assertEqual(len(answer["chain"]), len(re.findall(r"^depth=", reference.stdout, re.MULTILINE)))
            if place is not None:
                self.assertEqual(len(answer["chain"]), place)
            return
        failure = answer["failure"]
        first = re.search(r"^error (\d+) at (\d+) depth lookup: (.*)$", reference.stderr, re.MULTILINE)
        self.assertEqual((failure["code"], failure["depth"], failure["text"]), (int(first[1]), int(first[2]), first[3]))
        self.assertEqual((failure["reason"], failure["code"]), ("chain", error))
        if place is not None:
            self.assertEqual(failure["depth"], place)
        self.assertIn(failure["certificate"]["sha256"], [fingerprint(pki.der[name]) for name in chain + trust])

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
                self.assertEqual((bad.code, bad.json()["failure"]["code"], bad.json()["failure"]["depth"]), (1, code, 0))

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
        at = at["chain"][0]["validFrom"] if "chain" in at else at["failure"]["certificate"]["validFrom"]
        self.assertEqual(run("verify", "--time", at, root).code, 0)
        self.assertEqual(run("verify", "--time", at, "--no-system", "--trust", pki.file("root"), root).code, 1)

    def test_EnvironmentChangesNothing(self):
        empty = self.write("empty-bundle.pem", "")
        environment = {**os.environ, "SSL_CERT_FILE": str(empty), "SSL_CERT_DIR": str(scratch), "OPENSSL_CONF": str(empty)}
        self.assertEqual(run("roots", "--count", env=environment).out, run("roots", "--count").out)
        environment["SSL_CERT_FILE"] = str(pki.file("root"))
        self.assertEqual(run("verify", "--time", NOW, pki.file("leaf", "intermediate"), env=environment).code, 1)


class Weakness(VerifyTest):
    """Certificates that verify although they are weak."""

    KEYS = {
        "rsa512": ["-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:512"],
        "rsa2048": ["-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"],
        "pss1024": ["-algorithm", "RSA-PSS", "-pkeyopt", "rsa_keygen_bits:1024"],
        "ec192": ["-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-192"],
        "ec224": ["-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-224"],
    }

    def chain(self, *links):
        """Files with a chain, and its trusted certificate. A link is a key and a digest; the first
        one is the leaf."""
        folder, made = self.folder(), []
        for depth, (key, digest, *more) in reversed(list(enumerate(links))):
            name = folder / f"{depth}-{key}"
            pki.openssl("genpkey", *self.KEYS[key], "-out", f"{name}.key")
            pki.openssl("req", "-new", "-config", "config", "-key", f"{name}.key", "-subj", f"/CN=weak {depth}", "-out", f"{name}.csr")
            extensions = self.write("extensions", pki.CA if depth else pki.LEAF)
            issuer = made[-1] if made else None
            signer = ["-CA", f"{issuer}.pem", "-CAkey", f"{issuer}.key", "-CAcreateserial"] if issuer else ["-signkey", f"{name}.key"]
            pki.openssl("x509", "-req", "-in", f"{name}.csr", "-out", f"{name}.pem", "-extfile", extensions, "-days", "9000", f"-{digest}",
                        *more, *signer)  # fmt: skip
            made.append(name)
        path = self.write("weak.pem", "".join(Path(f"{name}.pem").read_text() for name in reversed(made[1:])))
        return path if len(made) > 1 else Path(f"{made[0]}.pem"), Path(f"{made[0]}.pem")

    def test_WeakKeysAndSignaturesAreWarnedOf(self):
        at = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() + 60))
        bits, signed = "its {} key has {} bits; fewer than {} are weak", "it is signed with {}, which is weak"
        pss = ("-sigopt", "rsa_padding_mode:pss")
        for links, expected in [
            ([("rsa2048", "sha256"), ("ec224", "sha224")], []),
            ([("ec224", "sha1")], []),  # a trusted one's own signature does not matter
            ([("rsa512", "md5")], [(0, bits.format("RSA", 512, 2048))]),
            ([("ec192", "sha256")], [(0, bits.format("EC", 192, 224))]),
            ([("pss1024", "sha256")], [(0, bits.format("RSA-PSS", 1024, 2048))]),
            ([("rsa2048", "sha1", *pss), ("rsa2048", "sha1")], [(0, signed.format("SHA-1"))]),
            ([("rsa512", "md5"), ("rsa512", "sha1"), ("rsa512", "md5")],
             [(0, bits.format("RSA", 512, 2048)), (0, signed.format("MD5")), (1, bits.format("RSA", 512, 2048)), (1, signed.format("SHA-1")),
              (2, bits.format("RSA", 512, 2048))]),
            ([("rsa2048", "ripemd160"), ("rsa2048", "sha256")], [(0, signed.format("RIPEMD-160"))]),
        ]:  # fmt: skip
            with self.subTest(links):
                path, trust = self.chain(*links)
                messages = [(depth, f"the certificate at depth {depth} (CN=weak {depth}): {what}") for depth, what in expected]
                result = self.verify(path, trust=[trust], at=at)
                self.assertEqual((result.code, result.text[:6]), (0, "good: "), result.text)
                self.assertEqual(result.message, "".join(f"cry: warning: {message}\n" for _, message in messages))
                answer = self.verify(path, "--json", trust=[trust], at=at)
                self.assertEqual((answer.code, answer.json()["verdict"]), (0, "good"))
                self.assertEqual([(each["depth"], each["message"]) for each in answer.json().get("warnings", [])], messages)

    def test_HelpSaysWhatIsNotLookedAt(self):
        said = run("verify", "--help").text
        self.assertIn("and names with --host; purpose is not, and\nrevocation is not", said)


class Hosts(VerifyTest):
    """The names of the leaf."""

    SANS = ["DNS:www.example.org", "DNS:*.Wild.example", "DNS:xn--bcher-kva.example", "DNS:UPPER.Example", "email:a@mail.example",
            "IP:192.0.2.1", "IP:2001:db8::1", "IP:::ffff:192.0.2.7", "URI:http://uri.example/", "DNS:h*.partial.example"]  # fmt: skip

    @classmethod
    def setUpClass(cls):
        def named(name, value):
            pki.issue(name, "root", pki.LEAF + (f"\nsubjectAltName={value}" if value else ""), subject="/O=Test/CN=cn.example")

        names = joined([(0x82, b"ok.example"), (0x82, b"a\x1b[2J\r\n.example"), (0x82, "\u202eb.example".encode()), (0x82, b"\xff\xfe"),
                        (0x82, b"evil.example\0.ok.example"), (0x82, b"192.0.2.9"), (0x82, b""), (0x87, b"\xc0\0\x02"),
                        (0x82, b"a, dns b")])  # fmt: skip
        named("named", ",".join(cls.SANS))
        named("nameless", "")
        named("mail", "email:cn.example@cn.example")
        named("hostile", "DER:" + element(0x30, names).hex(":"))
        named("listless", "DER:30:00")
        named("broken-names", "DER:04:01:00")

    def hosts(self, name, *hosts, code=0, more=()):
        """The answer, which the text output must tell, too."""
        arguments = [*(part for host in hosts for part in ("--host", host)), *more]
        answer = self.verify(pki.file(name), "--json", *arguments)
        self.assertEqual(answer.code, code, answer.out + answer.err)
        self.assertHarmless(answer.out)
        result = self.assertDone(self.verify(pki.file(name), *arguments), code)
        self.assertHarmless(result.out)
        answer, lines = answer.json(), result.text.split("\n")
        self.assertEqual(answer["verdict"], "bad" if code else "good")
        self.assertEqual(lines[0], f"good: the chain of 2 certificates verifies at {NOW}" if not code
                         else f"bad: the chain of 2 certificates verifies at {NOW}, but {answer['reason']}")  # fmt: skip
        expected = [f"host {each['given']}: matches {' '.join(each['match'].values()) if 'match' in each else 'no name'}" for each in answer["hosts"]]
        expected += [f"name {each['type']} {each['value']}" for each in answer["names"]] if code else []
        self.assertEqual(lines[1 : lines.index("")], expected)
        self.assertEqual(([each["given"] for each in answer["hosts"]], len(answer["chain"])), (list(hosts), 2))
        self.assertEqual("failure" in answer, bool(code))
        if code:
            self.assertEqual((answer["failure"]["reason"], len(answer["failure"]["wanted"])), ("acceptable-names", len(set(hosts))))
            self.assertEqual(answer["failure"]["certificate"], answer["chain"][0])
        return answer

    def test_NamesThatMatchAreTold(self):
        expected = []
        for host, kind, value in [
            ("www.example.org", "dns", "www.example.org"),
            ("WWW.Example.ORG", "dns", "www.example.org"),
            ("www.example.org.", "dns", "www.example.org"),
            ("upper.example", "dns", "UPPER.Example"),
            ("a.wild.example", "dns", "*.Wild.example"),
            ("*.wild.example", "dns", "*.Wild.example"),
            ("*.example.org", "dns", "www.example.org"),
            ("bücher.example", "dns", "xn--bcher-kva.example"),
            ("BÜCHER.example", "dns", "xn--bcher-kva.example"),
            ("xn--bcher-kva.example.", "dns", "xn--bcher-kva.example"),
            ("XN--BCHER-KVA.example", "dns", "xn--bcher-kva.example"),
            ("h*.partial.example", "dns", "h*.partial.example"),
            ("192.0.2.1", "ip", "192.0.2.1"),
            ("2001:db8::1", "ip", "2001:db8::1"),
            ("2001:0DB8:0:0:0:0:0:1", "ip", "2001:db8::1"),
            ("[2001:db8::0.0.0.1]", "ip", "2001:db8::1"),
            ("::ffff:192.0.2.7", "ip", "::ffff:192.0.2.7"),
        ]:
            expected.append({"given": host, "verdict": "good", "match": {"type": kind, "value": value}})
        answer = self.hosts("named", *(each["given"] for each in expected))
        self.assertEqual(answer["hosts"], expected)
        for each in expected:
            self.assertIn(each["match"], answer["names"])

    def test_OthersDoNotMatch(self):
        hosts = ("example.org", "a.www.example.org", "wild.example", "a.b.wild.example", "cn.example", "a@mail.example".partition("@")[2],
                 "uri.example", "hx.partial.example", "192.0.2.2", "::ffff:192.0.2.1", "192.0.2.7", "2001:db8::2", "bucher.example")  # fmt: skip
        answer = self.hosts("named", *hosts, code=1)
        self.assertEqual(answer["reason"], "no name of its leaf matches")
        self.assertEqual(answer["hosts"], [{"given": host, "verdict": "bad"} for host in hosts])
        self.assertEqual([f"{each['type']}:{each['value']}".lower() for each in answer["names"]], [each.lower() for each in self.SANS])

    def test_OpensslAgrees(self):
        for host, match in [("www.example.org", True), ("WWW.EXAMPLE.org", True), ("a.wild.example", True), ("wild.example", False),
                            ("a.b.wild.example", False), ("192.0.2.1", True), ("2001:db8::1", True), ("192.0.2.2", False)]:  # fmt: skip
            option = "-verify_ip" if re.fullmatch("[0-9.]+|.*:.*", host) else "-verify_hostname"
            done = subprocess.run(["openssl", "verify", "-no_check_time", option, host, "-CAfile", pki.file("root"), pki.file("named")],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)  # fmt: skip
            self.assertEqual(done.returncode == 0, match, done.stderr)
            self.hosts("named", host, code=0 if match else 1)

    def test_OneOfSeveralIsEnough(self):
        answer = self.hosts("named", "other.example", "192.0.2.1", "192.0.2.2", "a.wild.example")
        self.assertEqual([each["verdict"] for each in answer["hosts"]], ["bad", "good", "bad", "good"])
        answer = self.hosts("named", "other.example", "192.0.2.2", code=1)
        self.assertEqual([each["verdict"] for each in answer["hosts"]], ["bad", "bad"])

    def test_WildcardsCanBeSwitchedOff(self):
        for more in (["--no-wildcards"], ["--policy", "disable-wildcard-processing"]):
            answer = self.hosts("named", "a.wild.example", "*.example.org", code=1, more=more)
            self.assertEqual([each["verdict"] for each in answer["hosts"]], ["bad", "bad"])
        answer = self.hosts("named", "*.WILD.example", "www.example.org", "192.0.2.1", more=["--policy", "Disable-Wildcard-Processing"])
        self.assertEqual([each["verdict"] for each in answer["hosts"]], ["good", "good", "good"])
        self.assertInputError(self.verify(pki.file("named"), "--no-wildcards"), "--no-wildcards requires --host")

    def test_CommonNamesDoNotCount(self):
        for name, reason in (("nameless", "its leaf has no alternative names; a common name does not count"),
                             ("mail", "no name of its leaf matches"), ("listless", "its leaf has an empty list of alternative names")):  # fmt: skip
            answer = self.hosts(name, "cn.example", code=1)
            self.assertEqual((answer["reason"], len(answer["names"])), (reason, 1 if name == "mail" else 0))

    def test_NamesThatCannotBeReadMatchNothing(self):
        # OpenSSL calls the chain bad if the extension is broken, but not if it is there twice. The
        # signature of a trusted certificate does not matter.
        answer = self.verify(pki.file("broken-names"), "--json", "--host", "www.example.org")
        self.assertEqual((answer.code, "failure" in answer.json()), (1, True))
        tbs, *rest = elements(elements(pki.der["named"])[0][1])
        *fields, (tag, extensions) = elements(tbs[1])
        found = elements(elements(extensions)[0][1])
        found.append(next(each for each in found if bytes.fromhex("0603551d11") in each[1]))
        tbs = (tbs[0], joined([*fields, (tag, element(0x30, joined(found)))]))
        path = self.write("names-twice.der", element(0x30, joined([tbs, *rest])))
        answer = self.verify(path, "--json", "--host", "www.example.org", trust=[path])
        self.assertEqual((answer.code, answer.json()["reason"]), (1, "the alternative names of its leaf cannot be read"))
        self.assertEqual((answer.json()["names"], answer.json()["hosts"]), ([], [{"given": "www.example.org", "verdict": "bad"}]))

    def test_HostileNamesAreEscaped(self):
        answer = self.hosts("hostile", "evil.example", "192.0.2.9", "b.example", "a.example", "192.0.2.0", code=1)
        self.assertEqual([each["value"] for each in answer["names"]],
                         ["ok.example", r"a\u{1B}[2J\u{D}\u{A}.example", r"\u{202E}b.example", r"\x{FF}\x{FE}", r"evil.example\u{0}.ok.example",
                          "192.0.2.9", "", "#c00002", r"a\u{2C}\u{20}dns\u{20}b"])  # fmt: skip
        self.assertEqual(self.hosts("hostile", "ok.example")["hosts"][0]["match"]["value"], "ok.example")

    def test_NamesOfABadChainAreNotCompared(self):
        for host in ("www.example.org", "other.example"):
            result = self.verify(pki.file("named"), "--json", "--host", host, trust=["impostor"])
            self.assertEqual((result.code, set(result.json())), (1, {"format", "verdict", "time", "failure"}))
            result = self.verify(pki.file("named"), "--host", host, trust=["impostor"])
            self.assertEqual((result.code, result.text.split("\n")[0]), (1, f"bad: the chain does not verify at {NOW}"))
            self.assertNotIn("host", result.text)

    def test_TextsThatAreNoHostAreRefused(self):
        for host, reason in BAD:
            result = self.verify(pki.file("named"), "--json", f"--host={host}")
            self.assertInputError(result, "--host: '", f"' is not a domain name: {reason}")
            self.assertTrue(result.message.endswith("; an IP address is written as 192.0.2.1 or 2001:db8::1\n"))
            self.assertHarmless(result.err)
        for host in ("2001:db8::1::", "[2001:db8::1", "[192.0.2.1]", "fe80::1%eth0", "2001:db8::/32", "192.0.2.0/24"):
            self.assertInputError(self.verify(pki.file("named"), "--host", "ok.example", "--host", host), f"--host: '{host}' is not a domain name: ")
        self.assertInputError(self.verify(pki.file("named"), "--host", b"\xff"), "--host: '", "is not text in UTF-8")


class Several(VerifyTest):
    """Several files in one call."""

    def setUp(self):
        self.good, self.bad = pki.file("leaf", "intermediate"), pki.file("expired", "intermediate")

    def test_EachFileHasItsLine(self):
        sentence = "the certificate CN=expired, O=Test (leaf, depth 0) expired at 2025-01-01T00:00:00Z, 395 days before the time of verification"
        self.assertEqual(self.assertDone(self.verify(self.good, self.good)).text, f"{self.good}: good\n" * 2 + "2 chains: 2 good, 0 bad\n")
        result = self.verify(self.good, "/nowhere", self.good)
        self.assertEqual(result.text, "/nowhere: unreadable\n" + f"{self.good}: good\n" * 2 + "3 chains: 2 good, 0 bad, 1 unreadable\n")
        self.assertEqual((result.code, result.message), (2, "cry: /nowhere: No such file or directory\n"))
        # A verdict that is bad counts more than a file without a verdict.
        result = self.verify("-", self.good, self.bad, "/nowhere", "bad\r\n\x1b[2Jname", stdin=self.good.read_bytes())
        self.assertEqual(result.text, f"{self.good}: good\n{self.bad}: bad: {sentence}\n/nowhere: unreadable\n"
                         "bad\\u{D}\\u{A}\\u{1B}[2Jname: unreadable\nstandard input: good\n5 chains: 2 good, 1 bad, 2 unreadable\n")  # fmt: skip
        self.assertEqual((result.code, result.message.count("\n")), (1, 2))

    def test_JsonHasForEachTheMembersThatItHasAlone(self):
        host = ["--host", "www.example.org"]
        chains = [self.good, self.bad, pki.file("inside", "bound")]
        result = self.verify(chains[-1], "--json", *host, "/nowhere", b"/nowhere/\xff", *chains[:-1])
        answer = result.json()
        self.assertEqual((result.code, answer["verdict"], answer["time"]), (1, "bad", NOW))
        self.assertEqual(answer["counts"], {"good": 1, "bad": 2, "unknown": 2})
        files = answer["files"]
        self.assertEqual(files[:2], [{"file": "/nowhere", "verdict": "unknown"},
                                     {"file": r"/nowhere/\x{FF}", "verdict": "unknown", "fileHex": b"/nowhere/\xff".hex()}])  # fmt: skip
        self.assertEqual([each["file"] for each in answer["problems"]], [each["file"] for each in files[:2]])
        for path, each in zip(chains, files[2:], strict=True):
            alone = self.verify(path, "--json", *host).json()
            self.assertEqual({"file": str(path)} | {name: value for name, value in alone.items() if name not in ("format", "time")}, each)
        self.assertEqual([sorted(each) for each in files[2:]],
                         [["chain", "file", "hosts", "names", "verdict"], ["failure", "file", "verdict"],
                          ["chain", "failure", "file", "hosts", "names", "reason", "verdict"]])  # fmt: skip
        self.assertEqual(self.verify(self.good, "--json", "/nowhere").json()["verdict"], "unknown")

    def test_ManyFilesKeepTheirOrder(self):
        bad = [index % 7 == 3 for index in range(500)]
        result = self.verify(self.good, *(self.bad if each else self.good for each in bad))
        lines = result.text.splitlines()
        self.assertEqual([": bad: " in line for line in lines[:-1]], [*bad, False])
        self.assertEqual((result.code, lines[-1]), (1, f"501 chains: {501 - sum(bad)} good, {sum(bad)} bad"))

    def test_ManyFilesTakeLittleMemory(self):
        # A quarter of a mebibyte in an extension that nobody knows.
        tbs, *rest = elements(elements(pki.der["template"])[0][1])
        *fields, (tag, extensions) = elements(tbs[1])
        more = element(0x30, bytes.fromhex("06032a0304") + element(0x04, bytes(MIB // 4)))
        tbs = (tbs[0], joined([*fields, (tag, element(0x30, elements(extensions)[0][1] + more))]))
        path = self.write("large.der", element(0x30, joined([tbs, *rest])))
        count = 20 if instrumented() else 300
        result = limited(["verify", "--no-system", "--trust", pki.file("root"), "--time", NOW, *[path] * count], 140)
        self.assertEqual((result.code, result.text.splitlines()[-1]), (1, f"{count} chains: 0 good, {count} bad"))

    def test_ABarIsShownIfTheLinesAreNot(self):
        arguments = ["verify", "--no-system", "--trust", pki.file("root"), "--time", NOW, *[self.good] * 300, "/nowhere"]
        result = run_on_terminal(*arguments, on={"err"})
        self.assertEqual((result.code, result.text.splitlines()[-1]), (2, "301 chains: 300 good, 0 bad, 1 unreadable"))
        self.assertIn(b"\r\x1b[K[###", result.err)
        # The bar is away before a message comes.
        self.assertIn(b"\r\x1b[Kcry: /nowhere: ", result.err)
        self.assertTrue(result.err.endswith(b"\r\x1b[K"), result.err[-100:])
        result = run_on_terminal(*arguments, on={"out", "err"})
        self.assertEqual((result.code, result.err), (2, b"cry: /nowhere: No such file or directory\r\n"))

    def test_TracesTellOfEachValidator(self):
        trace = self.folder() / "trace"
        self.assertEqual(self.verify(self.good, self.bad, "--trace", trace, "--trace-format", "jsonl").code, 1)
        lines = [json.loads(line) for line in trace.read_text().splitlines()]
        streams = {each["stream"] for each in lines if each.get("name") == "CRY_X509_VALIDATOR"}
        self.assertEqual(len(streams), 2)
        self.assertIn("CRY_X509_STACK", {each.get("name") for each in lines})
        success = [each["value"] for each in lines if each.get("key") == "crySuccess"]
        self.assertEqual(sorted(success), [False, True])


class Policy(VerifyTest):
    """Names that are trusted, and the flags of --policy."""

    SKIPPED = "--policy {}: no name is compared with those of --host"

    def bad_names(self, reason, *arguments, chain=("leaf", "intermediate"), trust=("root",)):
        result = self.verify(pki.file(*chain), "--json", *arguments, trust=trust)
        self.assertEqual((result.code, result.json()["failure"]["reason"]), (1, reason), result.out)
        return result.json()["failure"]

    def test_FlagsHaveSeveralSpellings(self):
        for flag in ("disable-subject-checks", "CRY_X509_POLICY_FLAG_DISABLE_SUBJECT_CHECKS", "Disable_Subject-Checks"):
            result = self.verify(pki.file("leaf", "intermediate"), "--policy", flag, "--host", "other.example", "--json")
            self.assertEqual((result.code, list(result.json())), (0, ["format", "verdict", "time", "chain", "warnings"]))
            self.assertEqual(result.json()["warnings"], [{"message": self.SKIPPED.format("disable-subject-checks")}])
        for wrong in ("", "x", "disable-validation|disable-subject-checks", "CRY_X509_POLICY_FLAG_"):
            self.assertInputError(self.verify(pki.file("leaf"), "--policy", wrong), f"--policy: '{wrong}' is unknown; known are disable-validation, ")

    def test_ValidationCanBeSwitchedOff(self):
        arguments = ["--policy", "disable-validation", "--host", "other.example"]
        result = self.verify(pki.file("expired"), *arguments)
        lines = result.text.splitlines()
        self.assertEqual((result.code, lines[0]), (0, "good: the chain was not verified (--policy disable-validation)"))
        self.assertEqual(lines[2], "CN=expired, O=Test  (leaf)")
        self.assertEqual(result.message, "cry: warning: --policy disable-validation: no chain is verified\n"
                         f"cry: warning: {self.SKIPPED.format('disable-validation')}\n")  # fmt: skip
        # Trusted names count in every case.
        result = self.verify(pki.file("leaf"), *arguments, "--trusted-san", "other.example")
        self.assertEqual((result.code, result.text.splitlines()[0]),
                         (1, "bad: the chain was not verified (--policy disable-validation), but its leaf has no trusted name"))  # fmt: skip

    def test_TrustedNamesAreNeeded(self):
        good = self.verify(pki.file("leaf", "intermediate"), "--trusted-san", "192.0.2.1", "--trusted-san", "*.Example.ORG", "--json")
        self.assertEqual((good.code, list(good.json())), (0, ["format", "verdict", "time", "chain"]))
        wanted = ["--trusted-san", "bücher.example", "--trusted-san", "2001:db8::1"]
        for more in ([], ["--policy", "disable-subject-checks"], ["--host", "www.example.org"]):
            failure = self.bad_names("trusted-names", *wanted, *more)
            self.assertEqual(failure["names"], [{"type": "dns", "value": "www.example.org"}])
            self.assertCountEqual(failure["wanted"], [{"type": "dns", "value": "xn--bcher-kva.example"}, {"type": "ip", "value": "2001:db8::1"}])
            self.assertEqual(failure["certificate"]["subject"], "CN=leaf, O=Test")
            self.assertIn("has none of the trusted names: it has www.example.org, and one of these is needed: ", failure["sentence"])
        self.assertNotIn("names", self.bad_names("trusted-names", *wanted, chain=["alone"], trust=["alone"]))
        wildcard = ["--trusted-san", "*.example.org", "--policy", "disable-wildcard-processing"]
        result = self.verify(pki.file("leaf", "intermediate"), *wildcard)
        lines = result.text.splitlines()
        self.assertEqual((result.code, lines[:3]), (1, [f"bad: the chain verifies at {NOW}, but its leaf has no trusted name", "",
                                                        "it speaks of CN=leaf, O=Test"]))  # fmt: skip
        self.assertEqual(lines[8:11], ["wanted dns *.example.org", "name dns www.example.org", ""])
        self.assertTrue(lines[11].startswith("the certificate CN=leaf, O=Test (leaf) has none of the trusted names: "), lines[11])
        self.assertInputError(self.verify(pki.file("leaf"), "--trusted-san", "a..b"), "--trusted-san: 'a..b' is not a domain name: ")

    def test_ALenientAddressStandsForTheNames(self):
        flag, address = ["--policy", "lenient-ip-address-subject-checks"], ["--lenient-address", "2001:DB8::5"]
        host = ["--host", "2001:db8::5"]
        result = self.verify(pki.file("leaf", "intermediate"), *flag, *address, *host, "--json")
        self.assertEqual((result.code, result.json()["hosts"]), (0, [{"given": "2001:db8::5", "verdict": "good"}]))
        text = self.verify(pki.file("leaf", "intermediate"), *flag, *address, *host).text
        self.assertEqual(text.splitlines()[1], "host 2001:db8::5: matches no name, but is the lenient address")
        for arguments in ([*flag, *host], [*address, *host], [*flag, *address, *host, "--host", "2001:db8::6"],
                          [*flag, "--lenient-address", "192.0.2.5", *host]):  # fmt: skip
            self.bad_names("acceptable-names", *arguments)
        for wrong in ("", "a.example", "192.0.2.1/32", "192.0.2"):
            self.assertInputError(self.verify(pki.file("leaf"), f"--lenient-address={wrong}"), f"--lenient-address: '{wrong}' is not an IP address")


class CertificateText(VerifyTest):
    refused = 0

    def setUp(self):
        self.listed = []  # what refuses() was given in this test

    def accepts(self, *texts):
        """Each pair of a name and a content is the usual chain, as a file. The last one is standard
        input, too."""
        paths = [self.write(name, content) for name, content in texts]
        result = self.verify("-", "--json", *paths, stdin=paths[-1].read_bytes())
        self.assertEqual((result.code, result.err), (0, b""), result.text)
        expected = [fingerprint(pki.der[each]) for each in ("leaf", "intermediate", "root")]
        for each in result.json()["files"]:
            self.assertEqual([one["sha256"] for one in each["chain"]], expected, each["file"])
        self.assertEqual([each["file"] for each in result.json()["files"]], [*map(str, paths), "-"])

    def test_TextAroundBlocksIsSkipped(self):
        showcerts = ("CONNECTED(00000003)\n---\nCertificate chain\n 0 s:O = Test, CN = leaf\n   i:O = Test, CN = intermediate\n"
                     + "   a:PKEY: id-ecPublicKey, 256 (bit); sigalg: ecdsa-with-SHA256\n" + pki.text["leaf"]
                     + " 1 s:O = Test, CN = intermediate\n   i:O = Test, CN = root\n" + pki.text["intermediate"]
                     + "---\nServer certificate\nsubject=O = Test, CN = leaf\n---\nNo client certificate CA names sent\n-----\nDONE\n")  # fmt: skip
        attributes = "Bag Attributes\n    localKeyID: 01\nsubject=CN = leaf\n"
        bag = attributes + pki.text["leaf"] + "\n\n# more\n" + pki.text["intermediate"].rstrip()
        noise = bytes(byte for byte in range(256) if byte != 0x2D) * 50
        around = noise + b"\n" + pki.text["leaf"].encode() + noise + b"\n" + pki.text["intermediate"].encode() + noise
        nuls = b"\0\0\n" + pki.text["leaf"].encode() + b"\0\n" + pki.text["intermediate"].encode() + b"\0" * 1000
        self.accepts(("showcerts.txt", showcerts), ("bag.pem", bag), ("noise-around.pem", around), ("nul.pem", nuls))

    def test_LineEndsAndMarksDoNotMatter(self):
        chain = pki.text["leaf"] + pki.text["intermediate"]
        self.accepts(
            ("crlf.pem", chain.replace("\n", "\r\n")),
            ("cr.pem", chain.replace("\n", "\r")),
            ("mixed.pem", pki.text["leaf"].replace("\n", "\r\n") + pki.text["intermediate"]),
            ("indented.pem", "".join(f"  {line}\t\n" for line in chain.splitlines())),
            ("no-end.pem", chain.rstrip("\n")),
            ("old-label.pem", pki.text["leaf"].replace("CERTIFICATE", "X509 CERTIFICATE") + pki.text["intermediate"]),
            # The mark must not hide the leaf. Else the intermediate would be read as the leaf.
            ("bom.pem", b"\xef\xbb\xbf" + chain.encode()),
        )

    def test_KeysBesideCertificatesArePassedOver(self):
        plain = (pki.folder / "leaf.key").read_text()
        encrypted = pki.openssl("pkcs8", "-topk8", "-in", "leaf.key", "-passout", "pass:secret").decode()
        old = pki.openssl("ec", "-in", "leaf.key", "-aes128", "-passout", "pass:secret").decode()
        self.assertIn("DEK-Info", old)
        request, parameters = (pki.folder / "leaf.csr").read_text(), pki.openssl("ecparam", "-name", "P-256").decode()
        texts = []
        for index, others in enumerate((plain, encrypted, old, request, parameters, plain + old + encrypted)):
            texts.append((f"key-first-{index}.pem", others + pki.text["leaf"] + pki.text["intermediate"]))
            texts.append((f"key-last-{index}.pem", pki.text["leaf"] + others + pki.text["intermediate"] + others))
        self.accepts(*texts)

    def test_DerIsTaken(self):
        der = self.write("leaf.der", pki.der["leaf"])
        intermediate, root = (self.write(name + ".der", pki.der[name]) for name in ("intermediate", "root"))
        self.assertEqual(self.verify(der, "--intermediates", intermediate, trust=[root]).code, 0)
        self.assertEqual(self.verify(self.write("trailing.der", pki.der["leaf"] + b"\0trailing\n"), trust=["intermediate"]).code, 0)
        self.assertEqual(self.verify("-", trust=["intermediate"], stdin=pki.der["leaf"]).code, 0)

    def refuses(self, name, content, *said, line=None):
        """The message for standard input, a trusted certificate or an intermediate, in turn.
        refuseTheFiles() is for the same content as a file with a chain."""
        path = self.write(name, content)
        place = f":{line}: " if line else ": "
        self.listed.append((path, f"{path}{place}", said))
        CertificateText.refused += 1
        if CertificateText.refused % 3 == 0:
            result = self.verify("-", stdin=path.read_bytes())
        elif CertificateText.refused % 3 == 1:
            result = self.verify(pki.file("leaf"), trust=[path])
        else:
            result = self.verify(pki.file("leaf"), "--intermediates", path)
        self.assertInputError(result, f"{path if CertificateText.refused % 3 else 'standard input'}{place}", *said)

    def refuseTheFiles(self):
        """All files that refuses() wrote, as chains in one call."""
        result = self.verify(pki.file("root"), "--json", *(path for path, _, _ in self.listed))
        self.assertEqual(result.code, 2)
        self.assertEqual([each["verdict"] for each in result.json()["files"]], ["unknown"] * len(self.listed) + ["good"])
        for (path, start, said), problem in zip(self.listed, result.json()["problems"], strict=True):
            self.assertEqual(problem["file"], str(path))
            self.assertTrue(problem["message"].startswith(start), problem["message"])
            for each in said:
                self.assertIn(each.rstrip("\n"), problem["message"])
        # One alone is an error.
        path, start, said = self.listed[len(self.listed) // 2]
        self.assertInputError(self.verify(path), start, *said)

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
        self.refuseTheFiles()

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
        self.refuseTheFiles()

    def test_EveryCutIsNoticed(self):
        text = pki.text["leaf"]
        paths = [self.write(f"cut-{length}", text[:length]) for length in range(1, len(text.rstrip()) - 4, 41)]
        result = self.verify(self.write("cut-0", ""), *paths)
        self.assertEqual(result.code, 2)
        lines = result.text.splitlines()
        self.assertEqual(lines, [f"{path}: unreadable" for path in [*paths, scratch / "cut-0"]] + [lines[-1]])
        self.assertTrue(lines[-1].endswith(f": 0 good, 0 bad, {len(paths) + 1} unreadable"), lines[-1])

    def test_FlippedBytesNeverAbort(self):
        der, paths = pki.der["leaf"], []
        for at in range(0, len(der), 13):
            changed = bytearray(der)
            changed[at] ^= 0xFF
            paths.append(self.write(f"flipped-{at}", bytes(changed)))
        result = self.verify(pki.file("leaf"), "--json", *paths, trust=["intermediate"])
        *flipped, whole = [each["verdict"] for each in result.json()["files"]]
        self.assertEqual((result.code, whole, len(flipped)), (1, "good", len(paths)))
        self.assertLessEqual(set(flipped), {"bad", "unknown"})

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


class Hostile(VerifyTest):
    """Text in certificates and file names that would play with the terminal or with the reader."""

    NAMES = {
        "escape": (b"\x1b[31mred\x1b[2J\x07", rb"CN=\\1B\[31mred"),
        "line ends": (b"a\r\ngood: the chain\n\x08\x7f\0", rb"CN=a\\0D\\0Agood"),
        "override": ("a\u202egnp.exe\u2066\u200f".encode(), rb"CN=a\\u\{202E\}gnp.exe\\u\{2066\}\\u\{200F\}"),
        "C1": ("\u009b31m\u0085\u009d".encode(), rb"CN=\\u\{9B\}31m\\u\{85\}\\u\{9D\}"),
        "invisible": ("a\u200bb\u2060\ufeff".encode(), rb"CN=a\\u\{200B\}b\\u\{2060\}\\u\{FEFF\}"),
    }

    def test_SubjectsAreMadeHarmless(self):
        paths = {what: self.write(f"hostile-{what}.der", pki.patched(name)) for what, (name, _) in self.NAMES.items()}
        for what, path in paths.items():
            for trust, code in (([path], 0), (["root"], 1)):
                with self.subTest(what, trust=trust):
                    result = self.verify(path, trust=trust)
                    self.assertEqual(result.code, code)
                    self.assertHarmless(result.out)
                    self.assertRegex(result.out, self.NAMES[what][1])
        for trust in (list(paths.values()), ["root"]):
            self.assertHarmless(self.verify(pki.file("root"), "--json", *paths.values(), trust=trust).out)
        # Each has its own line, with its own sentence.
        lines = self.verify(pki.file("root"), *paths.values()).out.split(b"\n")
        self.assertHarmless(b"\n".join(lines))
        for line, (_, shown) in zip(lines, self.NAMES.values(), strict=False):
            self.assertRegex(line, b"(?i): bad: .*" + shown)

    def test_OrdinaryForeignTextIsShownAsItIs(self):
        path = self.write("foreign.der", pki.patched("Größe 日本 🙂".encode()))
        self.assertIn("CN=Größe 日本 🙂", self.verify(path, trust=[path]).text)
        self.assertEqual(self.verify(path, "--json", trust=[path]).json()["chain"][0]["subject"], "CN=Größe 日本 🙂....., O=Test")

    def test_NamesThatHoldNoTextAreRefused(self):
        # The last name has half of a surrogate pair, in a string with two bytes for each character.
        for name, tag in ((b"\x9b31m\xff\xe2\x1b[2J", None), (b"\xc0\x9b[2J", None), (b"\xed\xa0\x80", None), (b"\xd8\0\0a", 0x1E)):
            path = self.write("no-text.der", pki.patched(name, tag))
            self.assertInputError(self.verify(path, trust=[path]), f"{path}: is neither PEM text nor a certificate in DER (")


class Volume(VerifyTest):
    """Much input, which must take neither long nor all of the memory."""

    def many(self, how, count):
        """Many certificates: with different names, with one name, or all the same."""
        der, random = pki.der["template"], 1
        for index in range(count):
            random = random * 1103515245 + 12345 & 0x7FFFFFFF
            if how == "different":
                yield pem(der.replace(b"N" * 24, b"%024d" % random))
            elif how == "one name":
                yield pem(der[:-8] + b"%08d" % index)
            else:
                yield pki.text["template"]

    def test_ManyBlocks(self):
        for how, count in (("different", 1000), ("one name", 4000), ("the same", 1000)):
            many = "".join(self.many(how, count))
            self.assertEqual(many.count("BEGIN"), count)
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
                    self.assertEqual(self.timed(f"{count} blocks ({how}) as {role}", action).code, expected)

    def test_TenThousandKeysMakeAShortMessage(self):
        path = self.write("keys.pem", (pki.folder / "leaf.key").read_text() * 10000 + "".join(pem(b"x", f"KIND {index}") for index in range(1000)))
        result = self.timed("10000 keys", lambda: self.verify(path))
        self.assertInputError(result, f"{path}: holds no certificate, only ", "PRIVATE KEY")
        self.assertLess(len(result.message), 500)

    def test_HostileTextsTakeLittleMemory(self):
        for what, text, line in [
            ("BEGIN only", b"-----BEGIN X\n" * (2 * MIB // 13), 1),
            ("empty lines", b"-----BEGIN CERTIFICATE-----\n" + b"\n" * (2 * MIB) + b"!\n-----END CERTIFICATE-----\n", 2 * MIB + 2),
            ("one line", b"-----BEGIN CERTIFICATE-----\n" + b"A" * (2 * MIB) + b"\n-----END CERTIFICATE-----\n", 1),
            ("long label", b"-----BEGIN " + b"A" * (2 * MIB) + b"-----\n-----END X-----\n", 2),
            ("long text that is not a label", b"-----BEGIN " + b"a\x1b" * MIB + b"-----\n-----END X-----\n", 1),
        ]:
            path = self.write("hostile.pem", text)
            result = self.timed(what, lambda: limited(["verify", path], 100))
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

    def test_NothingLeaks(self):
        damaged = self.write("leak.pem", pki.text["leaf"] + pki.text["root"].replace("M", "!", 1))
        listed = self.write("leak.sums", hashlib.sha256(b"").hexdigest() + "  /dev/null\nbad\n" + "0" * 64 + "  /nowhere\n")
        arguments = ["verify", "--no-system", "--trust", pki.file("root"), "--time", NOW]
        self.assertNothingLeaks(
            (0, [*arguments, pki.file("leaf", "intermediate")]),
            (1, [*arguments, pki.file("expired", "intermediate")]),
            (2, [*arguments, damaged]),
            (1, [*arguments, "--host", "x.example", pki.file("leaf", "intermediate"), pki.file("expired", "intermediate"), damaged, "--json"]),
            (2, ["hash", "--check", listed]),
            (2, ["frob"]),
            alsoValgrind=False,
        )


if __name__ == "__main__":
    unittest.main(verbosity=2)
