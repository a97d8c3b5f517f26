#!/usr/bin/env python3
"""`cry key`: keys, their passwords and their files, with openssl as its peer. CRY_TOOL names the
program."""

import hashlib
import os
import pty
import random
import re
import signal
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

import key_fixture
from key_fixture import KeysTest, NEAR_CURVES, keys
from peers import der_of, openssl, openssl_agrees, pem
from terminal import AtTerminal, open_at_terminal, run_on_terminal
from tool import DATA, MIB, PASSWORD, TOOL, data, limited, mode_of, paired, run, scratch, secret


def setUpModule():
    key_fixture.make()


class KeysOfOpenssl(KeysTest):
    """The tool reads the keys that openssl writes."""

    def reads(self, path, name, form, *more):
        """The key of a file is the one of that name, and it can be used."""
        result = self.assertDone(run("key", "public", path, *more))
        self.assertEqual(result.out, (keys / f"{name}.pub").read_bytes(), path)
        answer = self.assertDone(run("key", "info", "--json", path, *more)).json()
        kind = "RSA" if name == "rsa" else "EC"
        self.assertEqual((answer["verdict"], answer["key"]["type"], answer["form"]), ("good", kind, form))
        self.assertEqual(answer["key"].get("curve"), NEAR_CURVES.get(name))
        self.assertEqual(answer["key"]["bits"], 2048 if name == "rsa" else int(name[2:]))
        public = hashlib.sha256(der_of((keys / f"{name}.pub").read_text())).hexdigest().upper()
        self.assertEqual(answer["key"]["sha256"].replace(":", ""), public)
        return answer

    def test_PlainPrivateKeys(self):
        for name in ("rsa", *NEAR_CURVES):
            self.assertEqual(self.reads(keys / name, name, "PKCS#8")["holds"], "private key")
            old = self.private("old", openssl("pkey", "-in", keys / name, "-traditional"))
            label = b"RSA PRIVATE KEY" if name == "rsa" else b"EC PRIVATE KEY"
            self.assertIn(label, old.read_bytes())
            self.reads(old, name, "traditional" if name == "rsa" else "SEC 1")
            if name != "rsa":
                parameters = openssl("ecparam", "-name", NEAR_CURVES[name])
                self.assertIn(b"EC PARAMETERS", parameters)
                self.reads(self.private("sec1", parameters + old.read_bytes()), name, "SEC 1")

    def test_PrivateKeysInDer(self):
        for name in ("rsa", *NEAR_CURVES):
            self.reads(self.private("p8.der", openssl("pkcs8", "-topk8", "-nocrypt", "-in", keys / name, "-outform", "DER")), name, "DER")
            self.reads(self.private("old.der", openssl("pkey", "-in", keys / name, "-traditional", "-outform", "DER")), name, "DER")

    def test_PublicKeysAndCertificates(self):
        for name in ("rsa", *NEAR_CURVES):
            self.assertEqual(self.reads(keys / f"{name}.pub", name, "SubjectPublicKeyInfo")["holds"], "public key")
            der = openssl("pkey", "-pubin", "-in", keys / f"{name}.pub", "-outform", "DER")
            self.reads(self.write("pub.der", der), name, "SubjectPublicKeyInfo in DER")
            self.assertEqual(self.reads(keys / f"{name}.crt", name, "certificate")["holds"], "public key")
            self.reads(self.write("crt.der", openssl("x509", "-in", keys / f"{name}.crt", "-outform", "DER")), name, "certificate in DER")

    def test_ProtectedKeysInPkcs8(self):
        for how in (["-v2", "aes-256-cbc"], ["-v2", "aes-128-cbc", "-v2prf", "hmacWithSHA512"], ["-v2", "des3"], ["-v2", "camellia-256-cbc"],
                    ["-scrypt"], ["-v1", "PBE-SHA1-3DES"]):  # fmt: skip
            for name in ("rsa", "P-256"):
                with self.subTest(how=how, name=name):
                    command = ["pkcs8", "-topk8", *how, "-in", keys / name, "-passout", f"pass:{PASSWORD}"]
                    if name == "P-256":
                        path = self.private("p8.der", openssl(*command, "-outform", "DER"))
                        self.reads(path, name, "PKCS#8 in DER, protected by a password", "--password-file", secret)
                        continue
                    path = self.private("p8", openssl(*command))
                    self.assertIn(b"BEGIN ENCRYPTED PRIVATE KEY", path.read_bytes())
                    self.reads(path, name, "PKCS#8, protected by a password", "--password-file", secret)

    def test_ProtectedKeysInTheTraditionalForms(self):
        for cipher in ("aes128", "aes192", "aes256", "des3", "camellia256", "aria128"):
            for program, name, form in (("rsa", "rsa", "traditional"), ("ec", "P-521", "SEC 1")):
                with self.subTest(cipher=cipher, name=name):
                    old = ["-traditional"] if program == "rsa" else []
                    path = self.private("old", openssl(program, "-in", keys / name, *old, f"-{cipher}", "-passout", f"pass:{PASSWORD}"))
                    self.assertIn(b"DEK-Info", path.read_bytes())
                    self.reads(path, name, f"{form}, protected by a password", "--password-file", secret)

    def test_LineEndsAndTextAroundDoNotMatter(self):
        plain = (keys / "P-256").read_text()
        guarded = openssl("pkcs8", "-topk8", "-in", keys / "P-256", "-passout", f"pass:{PASSWORD}").decode()
        old = openssl("ec", "-in", keys / "P-256", "-aes128", "-passout", f"pass:{PASSWORD}").decode()
        for text, form in ((plain, "PKCS#8"), (guarded, "PKCS#8, protected by a password"), (old, "SEC 1, protected by a password")):
            for changed in (
                text.replace("\n", "\r\n"),
                "\ufeff" + text,
                "Bag Attributes\n    localKeyID: 01\nKey Attributes: <No Attributes>\n" + text + "and so on",
                text.rstrip("\n"),
            ):
                with self.subTest(form=form, text=changed[:60]):
                    self.reads(self.private("around", changed), "P-256", form, "--password-file", secret)

    def test_IndentedTextAndOldLineEndsDoNotMatterForPlainKeys(self):
        for text in ((keys / "rsa").read_text(), openssl("pkey", "-in", keys / "rsa", "-traditional").decode()):
            form = "PKCS#8" if "BEGIN PRIVATE" in text else "traditional"
            self.reads(self.private("cr", text.replace("\n", "\r")), "rsa", form)
            self.reads(self.private("indented", "".join(f"  {line}\t\n" for line in text.splitlines())), "rsa", form)

    def test_IndentedTextAndOldLineEndsDoNotMatterForProtectedKeys(self):
        text = openssl("pkcs8", "-topk8", "-in", keys / "P-256", "-passout", f"pass:{PASSWORD}").decode()
        for changed in (text.replace("\n", "\r"), "".join(f"  {line}\t\n" for line in text.splitlines())):
            self.reads(self.private("changed", changed), "P-256", "PKCS#8, protected by a password", "--password-file", secret)

    def test_KeysOfOtherKindsAreDescribed(self):
        for algorithm, bits in (("ED25519", 256), ("X25519", 253), ("ED448", 456), ("X448", 448)):
            path = self.private(algorithm, openssl("genpkey", "-algorithm", algorithm))
            answer = self.assertDone(run("key", "info", "--json", path)).json()
            self.assertEqual((answer["key"]["type"], answer["key"]["bits"], answer["verdict"]), (algorithm, bits, "good"))
            self.assertEqual(run("key", "public", path).out, openssl("pkey", "-in", path, "-pubout"))

    def test_ExplicitParametersAreRead(self):
        path = self.private("explicit", openssl("ecparam", "-name", "P-256", "-genkey", "-param_enc", "explicit"))
        self.assertEqual(run("key", "info", path).code, 0)
        self.assertEqual(run("key", "public", path).out, openssl("ec", "-in", path, "-pubout"))


class Generate(KeysTest):
    """Openssl reads the keys that the tool makes."""

    def assertKeyOf(self, path, kind, bits, curve=None):
        said = openssl("pkey", "-in", path, "-check", "-noout")
        self.assertIn(b"Key is valid", said)
        self.assertEqual(path.read_bytes(), openssl("pkcs8", "-topk8", "-nocrypt", "-in", path))
        answer = self.assertDone(run("key", "info", "--json", path)).json()
        expected = {"holds": "private key", "form": "PKCS#8", "verdict": "good"}
        self.assertEqual({name: answer.get(name) for name in expected}, expected)
        self.assertEqual([answer["key"].get(name) for name in ("type", "bits", "curve")], [kind, bits, curve])
        self.assertEqual(run("key", "public", path).out, openssl("pkey", "-in", path, "-pubout"))

    def test_RsaKeysAreGood(self):
        for bits in (1024, 2048, 2056):
            path = self.folder() / "key"
            result = run("key", "generate", "rsa", str(bits), "--out", path)
            self.assertEqual((result.code, result.out), (0, b""))
            warned = "cry: warning: an RSA key of fewer than 2048 bits is too weak for anything but tests\n"
            self.assertEqual(result.message, warned if bits < 2048 else "")
            self.assertKeyOf(path, "RSA", bits)
            self.assertIn(b"publicExponent: 65537", openssl("rsa", "-in", path, "-noout", "-text"))

    def test_EveryCallMakesAnotherKey(self):
        self.assertEqual(len({run("key", "generate", "ec", "P-256").out for _ in range(10)}), 10)

    def test_KindsAndCurvesAreTakenInAnyCase(self):
        for kind, size, curve in [("ec", "P-256", "prime256v1"), ("EC", "p-256", "prime256v1"), ("Ec", "PRIME256V1", "prime256v1"),
                                  ("ec", "CRY_PKEY_EC_NAMED_CURVE_SECP384R1", "secp384r1"), ("ec", "b-163", "sect163r2")]:  # fmt: skip
            self.assertEqual(run("key", "generate", kind, size, "--json").json()["key"]["curve"], curve)

    def test_CurveNamesAreTakenInAllUsualSpellings(self):
        for names, curve in [
            (("P256", "p_256", "NIST P-256", "nistp256", "NIST-P-256", "secp256r1", "SECP256R1", "prime256v1", "Prime-256-v1",
              "cry_pkey_ec_named_curve_prime256v1"), "prime256v1"),
            (("secp192r1", "P-192"), "prime192v1"),
            (("P384", "nistp384", "SECP384R1"), "secp384r1"),
            (("P 521", "NIST P-521"), "secp521r1"),
            (("BRAINPOOLP256R1", "brainpool-P256r1"), "brainpoolP256r1"),
        ]:  # fmt: skip
            for name in names:
                self.assertEqual(self.assertDone(run("key", "generate", "ec", name, "--json")).json()["key"]["curve"], curve, name)

    def test_NoTwoCurvesHaveANameInCommon(self):
        owners = {}
        for each in self.curves():
            names = {each["curve"], each["constant"]} | ({each["nist"], "nist" + each["nist"]} if "nist" in each else set())
            for name in names:
                name = re.sub(r"(?<=[a-z0-9])[-_ ](?=[a-z0-9])", "", name.lower())
                self.assertEqual(owners.setdefault(name, each["curve"]), each["curve"])
        self.assertEqual(owners.keys() & {"secp192r1", "secp256r1"}, set())

    def curves(self):
        return self.assertDone(run("key", "curves", "--json")).json()["curves"]

    def test_CurvesAreListedInBothForms(self):
        curves = self.curves()
        self.assertGreater(len(curves), 80)
        self.assertEqual([each["number"] for each in curves], list(range(len(curves))))
        lines = self.assertDone(run("key", "curves")).text.splitlines()
        self.assertEqual(len(lines), len(curves))
        for line, each in zip(lines, curves):
            name = each["curve"] + (f" ({each['nist']})" if "nist" in each else "")
            self.assertRegex(line, "^" + re.escape(name) + "  +" + re.escape(each["description"]) + "$")
        nist = {each["nist"]: each["curve"] for each in curves if "nist" in each}
        self.assertEqual({name: nist[name] for name in NEAR_CURVES}, NEAR_CURVES)
        self.assertEqual(len(nist), 15)

    def test_CurvesThatOpensslHasToo(self):
        known = set(re.findall(rb"^\s*(\S+)\s*:", openssl("ecparam", "-list_curves"), re.MULTILINE))
        curves = [each for each in self.curves() if each["curve"].encode() in known]
        self.assertGreater(len(curves), 30)
        must = [each for each in curves if "nist" in each or each["curve"].startswith("brainpool")]
        self.assertGreaterEqual(len(must), 3)
        others = [each for each in curves if each not in must and each["curve"] != "SM2" and not each["curve"].startswith("Oakley")]
        folder = self.folder()
        for index, each in enumerate(must + others[:: max(1, len(others) // 8)]):
            with self.subTest(each["curve"]):
                path, public, signature = (folder / f"{each['number']}{end}" for end in ("", ".pub", ".sig"))
                self.assertDone(run("key", "generate", "ec", each.get("nist", each["curve"]), "--out", path))
                self.assertEqual(mode_of(path), 0o600)
                said = openssl("pkey", "-in", path, "-check", "-noout", "-text")
                self.assertIn(b"Key is valid", said)
                self.assertIn(each["curve"].encode(), said)
                if index % 3:
                    continue
                public.write_bytes(openssl("pkey", "-in", path, "-pubout"))
                self.assertEqual(run("key", "public", path).out, public.read_bytes())
                answer = run("key", "info", "--json", public).json()
                self.assertEqual((answer["key"]["type"], answer["key"]["curve"], answer["verdict"]), ("EC", each["curve"], "good"))
                signature.write_bytes(self.sign(path))
                self.assertTrue(openssl_agrees(public, "sha256", signature, data))

    def test_EveryCurveEitherWorksOrIsRefused(self):
        # OpenSSL cannot use all curves that it names; some are for another algorithm.
        for name in ("SM2", "Oakley-EC2N-3", "Oakley-EC2N-4", "wap-wsg-idm-ecid-wtls1", "wap-wsg-idm-ecid-wtls12", "secp112r1", "c2tnb431r1"):
            path = self.folder() / "key"
            result = run("key", "generate", "ec", name, "--out", path)
            if result.code:
                self.assertInputError(result, "OpenSSL cannot make such a key")
                self.assertFalse(path.exists())
            else:
                answer = run("key", "info", "--json", path)
                self.assertEqual((answer.code, answer.json()["key"]["curve"]), (0, name))

    def test_WhatCannotBeMadeIsSaid(self):
        for size in ("1023", "16385", "0", "999999"):
            self.assertInputError(run("key", "generate", "rsa", size), f"the bits of an RSA key: '{size}' is not a number from 1024 to 16384")
        for size in ("", "x", "2048x", " 2048", "+2048", "2048.0", "0x800", "2e3", "99999999999999999999999", "٢٠٤٨", "P-256"):
            self.assertInputError(run("key", "generate", "rsa", size), f"the bits of an RSA key: '{size}' is not a number from 1024 to 16384")
        for curve in ("", "P-255", "2048", "P25-6", "secp256", "P--256", "prime256v1 ", "../x"):
            self.assertInputError(run("key", "generate", "ec", curve), f"key generate ec: '{curve}' is not a curve; 'cry key curves' lists them")
        for kind in ("", "dsa", "rsa ", "ed25519", "--", "\x1b[31m"):
            result = run("key", "generate", kind, "2048") if kind != "--" else run("key", "generate", "--", "--", "2048")
            self.assertInputError(result, "'", "is not a kind of key; known are rsa and ec")
            self.assertHarmless(result.err)
        self.assertInputError(run("key", "generate"), "KIND is required")
        self.assertInputError(run("key", "generate", "rsa"), "SIZE is required")
        self.assertInputError(run("key", "generate", "rsa", "2048", "3072"), "one argument too many, '3072'")
        self.assertInputError(run("key", "generate", "rsa", "-2048"), "")

    def test_JsonHoldsThePrivateKeyOnlyWhenNoFileDoes(self):
        for arguments, kind, bits in ((["rsa", "2048"], "RSA", 2048), (["ec", "P-384"], "EC", 384)):
            result = self.assertDone(run("key", "generate", *arguments, "--json"))
            answer = result.json()
            path = self.private("json.key", answer["privateKey"])
            self.assertEqual((answer["key"]["type"], answer["key"]["bits"]), (kind, bits))
            self.assertEqual(answer["publicKey"].encode(), openssl("pkey", "-in", path, "-pubout"))
            self.assertNotIn("out", answer)

            path = self.folder() / "key"
            result = self.assertDone(run("key", "generate", *arguments, "--json", "--out", path))
            answer = result.json()
            self.assertNotIn("privateKey", answer)
            self.assertNotIn(b"PRIVATE", result.out)
            body = path.read_text().splitlines()[1:-1]
            for line in body:
                self.assertNotIn(line, result.text)
            self.assertEqual((answer["out"], answer["publicKey"].encode()), (str(path), openssl("pkey", "-in", path, "-pubout")))

    def test_LongWorkGivesASignOfLife(self):
        process = subprocess.Popen([TOOL, "key", "generate", "rsa", "4104"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(process.stderr.readline(), b"cry: making an RSA key of 4104 bits, which may take minutes\n")
        process.kill()  # the next test waits for such a key
        self.assertEqual(process.communicate()[1], b"")
        self.assertEqual(run("key", "generate", "ec", "P-521").message, "")

    def test_LongWorkShowsTheSecondsOnATerminal(self):
        for _ in range(10):  # until one takes long enough to be seen
            result = run_on_terminal("key", "generate", "rsa", "4104", on={"err"})
            self.assertEqual(result.code, 0)
            # OpenSSL's check of such a key takes seconds, and is the same as for shorter ones.
            self.assertIn(b"Private-Key: (4104 bit, 2 primes)", openssl("pkey", "-noout", "-text", stdin=result.out))
            self.assertTrue(result.err.endswith(b"\r\x1b[K"), result.err)
            if b"bits: " in result.err:
                break
        self.assertRegex(result.err, rb"\A(\r\x1b\[Kmaking an RSA key of 4104 bits: \d+ s)+\r\x1b\[K\Z")
        self.assertEqual(run_on_terminal("key", "generate", "rsa", "2048", on={"err"}).err, b"")


class Passwords(KeysTest):
    @classmethod
    def setUpClass(cls):
        cls.guarded = {}
        for name in ("rsa", "P-256"):
            cls.guarded[name] = scratch / f"guarded-{name}"
            openssl("pkcs8", "-topk8", "-in", keys / name, "-passout", f"pass:{PASSWORD}", "-out", cls.guarded[name])
            cls.guarded[name].chmod(0o600)
        cls.key = cls.guarded["P-256"]
        cls.older = scratch / "guarded-older"
        openssl("ec", "-in", keys / "P-256", "-aes256", "-passout", f"pass:{PASSWORD}", "-out", cls.older)
        cls.inDer = scratch / "guarded-der"
        openssl("pkcs8", "-topk8", "-in", keys / "P-256", "-passout", f"pass:{PASSWORD}", "-outform", "DER", "-out", cls.inDer)
        for path in (cls.older, cls.inDer):
            path.chmod(0o600)
        cls.all = [*cls.guarded.values(), cls.older, cls.inDer]

    def public(self, *arguments, key=None, **more):
        return run("key", "public", key or self.key, *arguments, **more)

    def assertOpened(self, result):
        self.assertEqual((result.code, result.message, result.out), (0, "", (keys / "P-256.pub").read_bytes()))

    def assertWrong(self, result, key=None):
        self.assertInputError(result, f"{key or self.key}:1: the password is wrong, or the key is damaged")

    def test_FirstLineOfTheFileCounts(self):
        for content in (PASSWORD, PASSWORD + "\n", PASSWORD + "\r\n", PASSWORD + "\nmore\n", PASSWORD + "\r\nmore", PASSWORD + "\n\n"):
            path = self.private("password", content)
            self.assertOpened(self.public("--password-file", path))
            self.assertOpened(self.public("--password-fd", "0", stdin=content.encode()))
            self.assertOpened(self.public(f"--password-file={path}", "--out=-"))
        for content in ("", "\n", "\n" + PASSWORD, " " + PASSWORD, PASSWORD + " ", PASSWORD + "\r\r\n", PASSWORD.upper(), PASSWORD + "\0x",
                        "\ufeff" + PASSWORD, PASSWORD[:-1], "x" * 1024):  # fmt: skip
            self.assertWrong(self.public("--password-file", self.private("password", content)))
            self.assertWrong(self.public("--password-fd", "0", stdin=content.encode()))

    def test_EveryKindOfProtectionAsks(self):
        for path in self.all:
            self.assertDone(self.public("--password-file", secret, key=path))
            place = "" if path is self.inDer else ":1"
            wrong = self.public("--password-fd", "0", key=path, stdin=b"wrong")
            self.assertInputError(wrong, f"{path}{place}: the password is wrong, or the key is damaged")

    def test_FilesThatCannotBeReadAreNamed(self):
        for path in self.all:
            self.assertInputError(self.public("--password-file", "/nowhere", key=path), "/nowhere: No such file or directory")
        self.assertInputError(self.public("--password-file", scratch), f"{scratch}: Is a directory")
        self.assertInputError(self.public("--password-fd", "99"), "descriptor 99: Bad file descriptor")
        for number in ("-1", "x", "", "1.5", "99999999999999999999"):
            self.assertInputError(self.public(f"--password-fd={number}"), "", "--password-fd")
        long = "a password of more than 1024 bytes"
        self.assertInputError(self.public("--password-file", self.private("long", "x" * 1025)), "", long)
        self.assertInputError(limited(["key", "public", self.key, "--password-file", "/dev/zero"], 512), "/dev/zero: " + long)
        self.assertInputError(self.public("--password-file", secret, "--password-fd", "0"), "--password-f", "excludes")

    def test_DashIsNotAFileThatIsMissing(self):
        # Either the password comes from standard input, or the message says what is wrong.
        result = self.public("--password-file", "-", stdin=PASSWORD.encode())
        self.assertNotIn("standard input: No such file", result.message)

    def test_PasswordsOfAnyBytesAreTaken(self):
        for password in ("Größe 日本", "-x", "a b\tc", "x" * 500, "\\n$(x)`", "'\""):
            command = ["pkcs8", "-topk8", "-in", keys / "P-256", "-passout", "stdin"]
            path = self.private("any", openssl(*command, stdin=password.encode() + b"\n"))
            self.assertOpened(self.public("--password-fd", "0", key=path, stdin=password.encode() + b"\n"))
            self.assertWrong(self.public("--password-file", secret, key=path), path)

    def test_DescriptorsGiveIt(self):
        reader, writer = os.pipe()
        os.write(writer, PASSWORD.encode() + b"\nrest")
        os.close(writer)
        self.assertOpened(self.public("--password-fd", str(reader), pass_fds=[reader]))
        self.assertEqual(os.read(reader, 10), b"rest")  # the bytes behind the line are left alone
        os.close(reader)

    def test_DataMayFollowThePassword(self):
        made = run("signature", "make", "--key", self.guarded["rsa"], "--password-fd", "0", stdin=PASSWORD.encode() + b"\n" + DATA)
        self.assertEqual(self.assertDone(made).out, self.sign(keys / "rsa"))

    def test_PlainKeysNeedNone(self):
        expected = (keys / "P-256.pub").read_bytes()
        reader, writer = os.pipe()
        for arguments in (["--password-file", "/nowhere"], ["--password-fd", str(reader)]):
            self.assertEqual(self.assertDone(run("key", "public", keys / "P-256", *arguments, pass_fds=[reader])).out, expected)
        os.close(reader)
        os.close(writer)

    def test_DescriptorsThatCannotBeReadAreAlwaysRefused(self):
        reader, writer = os.pipe()
        folder = os.open(scratch, os.O_RDONLY)
        for key in (keys / "P-256", self.key, "/nowhere"):
            for command in (["key", "public"], ["key", "info"], ["signature", "make", "--key"], ["request", "generate", "--key"]):
                for number, said in [
                    ("99", "descriptor 99: Bad file descriptor"),
                    (str(writer), f"descriptor {writer}: is open for writing only"),
                    ("1", "descriptor 1: is open for writing only"),
                    (str(folder), f"descriptor {folder}: Is a directory"),
                    ("x", "--password-fd: 'x' is not a number from 0 to 65535"),
                    ("", "--password-fd: '' is not a number from 0 to 65535"),
                    ("65536", "--password-fd: '65536' is not a number from 0 to 65535"),
                ]:
                    self.assertInputError(run(*command, key, "--password-fd", number, pass_fds=[writer, folder]), said)
        # The descriptors that the tool opens itself, if it does, are nobody's password.
        for number in range(3, 20):
            self.assertInputError(run("key", "info", self.key, "--password-fd", str(number)), f"descriptor {number}: Bad file descriptor")
        for each in (reader, writer, folder):
            os.close(each)

    def test_WithoutATerminalTheOptionsAreNamed(self):
        for path in self.all:
            for arguments in (["key", "public", path], ["key", "info", path], ["signature", "make", "--key", path, data]):
                result = run(*arguments, start_new_session=True)
                expected = f"{path}: is protected by a password, and there is no terminal to ask for it"
                self.assertInputError(result, expected, "--password-file", "--password-fd")

    def test_PromptDoesNotShowWhatIsTyped(self):
        for path in self.all:
            self.assertIn(b"protected by a password", open_at_terminal(self, path, "key", "info", path))

    def test_PromptIsForStandardStreamsThatAreNoTerminalToo(self):
        # The session has a terminal, but the standard streams are not the terminal.
        code = "import os,sys,subprocess; sys.exit(subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL).returncode)"
        process, master = pty.fork()
        if process == 0:
            os.execv(sys.executable, [sys.executable, "-c", code, TOOL, "key", "info", str(self.key)])
        shown = b""
        while b"Password for" not in shown:
            shown += os.read(master, 1000)
        os.write(master, PASSWORD.encode() + b"\n")
        _, status = os.waitpid(process, 0)
        os.close(master)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)

    def test_WrongPasswordAtThePromptIsAskedOnce(self):
        for path in self.all:
            for typed in (b"wrong\n", b"\n", b"\x04"):
                with AtTerminal("key", "info", path) as terminal:
                    self.assertTrue(terminal.read(b"Password for "))
                    terminal.type(typed)
                    self.assertEqual(terminal.end(), 2, terminal.shown)
                    self.assertIn(b"the password is wrong, or the key is damaged", terminal.shown)
                    self.assertEqual(terminal.shown.count(b"Password for"), 1)
                    self.assertTrue(terminal.echoes())

    def test_EditingAtThePromptWorks(self):
        with AtTerminal("key", "info", self.key) as terminal:
            self.assertTrue(terminal.read(b"Password for "))
            terminal.type(b"nonsense\x15" + PASSWORD.encode() + b"x\x7f\n")
            self.assertEqual(terminal.end(), 0, terminal.shown)

    def interrupts(self, path, typed):
        with AtTerminal("key", "info", path) as terminal:
            self.assertTrue(terminal.read(b"Password for "))
            terminal.type(typed)
            self.assertIn(terminal.end(seconds=5), (2, -signal.SIGINT), terminal.shown)
            self.assertTrue(terminal.echoes() and terminal.signals())
            self.assertEqual(terminal.shown.count(b"Password for"), 1, terminal.shown)

    def test_InterruptEndsThePrompt(self):
        for path in self.all:
            self.interrupts(path, b"half\x03")

    def test_InterruptAndLineEndEndThePrompt(self):
        for path in self.all:
            self.interrupts(path, b"half\x03\n")

    def test_SignalsEndThePrompt(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with AtTerminal("key", "info", self.key) as terminal:
                self.assertTrue(terminal.read(b"Password for "))
                os.kill(terminal.process, number)
                self.assertIn(terminal.end(seconds=5), (2, -number), f"{number!r}: {terminal.shown!r}")
                self.assertTrue(terminal.echoes() and terminal.signals())

    def test_HangUpEndsThePrompt(self):
        terminal = AtTerminal("key", "info", self.key)
        self.assertTrue(terminal.read(b"Password for "))
        os.close(terminal.master)
        end = time.monotonic() + 20
        gone = 0
        while not gone and time.monotonic() < end:
            gone, status = os.waitpid(terminal.process, os.WNOHANG)
            time.sleep(0.02)
        if not gone:
            os.kill(terminal.process, signal.SIGKILL)
            os.waitpid(terminal.process, 0)
        self.assertTrue(gone)
        self.assertIn(os.waitstatus_to_exitcode(status), (2, -signal.SIGHUP))

    def test_PromptCannotBePlayedWith(self):
        path = scratch / "\x1b[31mkey\n\u202e"
        path.write_bytes(self.key.read_bytes())
        path.chmod(0o600)
        with AtTerminal("key", "info", path) as terminal:
            self.assertTrue(terminal.read(b": "))
            self.assertHarmless(terminal.shown)
            terminal.type(b"wrong\n")
            self.assertEqual(terminal.end(), 2)
            self.assertHarmless(terminal.shown.replace(b"\r\n", b"\n"))

    def test_NoOptionTakesThePasswordItself(self):
        for arguments in (["key", "public"], ["key", "info"], ["signature", "make"], ["signature", "check"]):
            said = run(*arguments, "--help").text
            self.assertEqual(set(re.findall(r"--pass\S*", said)), {"--password-file", "--password-fd"})
            for option in ("--password", "--pass", "--passin", "-p"):
                self.assertEqual(run(*arguments, option, PASSWORD, self.key).code, 2)
        with AtTerminal("key", "info", self.key) as terminal:
            self.assertTrue(terminal.read(b"Password for "))
            terminal.type(PASSWORD.encode())
            for name in ("cmdline", "environ"):
                self.assertNotIn(PASSWORD.encode(), Path(f"/proc/{terminal.process}/{name}").read_bytes())
            terminal.type(b"\n")
            self.assertEqual(terminal.end(), 0)

    def test_KeyAndPasswordDoNotBothComeFromStandardInput(self):
        for arguments in (["key", "info", "-"], ["key", "public", "-"], ["signature", "make", "--key", "-", data]):
            result = run(*arguments, "--password-fd", "0", stdin=self.key.read_bytes())
            self.assertEqual((result.code, result.out), (2, b""))


class Warnings(KeysTest):
    def warning(self, path, what, mode):
        return f"cry: warning: {path}: users other than its owner can use {what} in it (its mode is {mode:04o}); 'chmod 600' changes that\n"

    def test_PrivateKeysThatOthersCanUse(self):
        guarded = openssl("pkcs8", "-topk8", "-in", keys / "rsa", "-passout", f"pass:{PASSWORD}")
        for content, more in (((keys / "rsa").read_bytes(), []), ((keys / "P-256").read_bytes(), []), (guarded, ["--password-file", secret]),
                              (openssl("pkcs8", "-topk8", "-nocrypt", "-in", keys / "rsa", "-outform", "DER"), [])):  # fmt: skip
            path = self.write("open.key", content)
            modes = ((0o644, 1), (0o640, 1), (0o604, 1), (0o600, 0), (0o620, 1), (0o666, 1), (0o400, 0), (0o700, 0), (0o711, 0))
            commands = (["key", "info", path], ["key", "public", path], ["signature", "make", "--key", path, "--hex", data])
            for (mode, warned), arguments in paired(modes, commands):
                path.chmod(mode)
                expected = self.warning(path, "the private key", mode) if warned else ""
                result = run(*arguments, *more)
                self.assertEqual((result.code, result.message), (0, expected), (arguments, oct(mode)))
            path.unlink()

    def test_LinksAreJudgedByWhatTheyLeadTo(self):
        path = self.write("linked.key", (keys / "rsa").read_bytes())
        link = scratch / "link.key"
        link.symlink_to(path)
        for mode, expected in ((0o644, self.warning(link, "the private key", 0o644)), (0o600, "")):
            path.chmod(mode)
            self.assertEqual(run("key", "info", link).message, expected)

    def test_PublicKeysAndCertificatesAreForEverybody(self):
        for path in (keys / "rsa.pub", keys / "rsa.crt"):
            path.chmod(0o666)
            self.assertDone(run("key", "info", path))
            self.assertDone(run("key", "public", path))
        both = self.write("both.pem", (keys / "rsa.crt").read_bytes() + (keys / "rsa").read_bytes())
        both.chmod(0o644)
        self.assertEqual(run("key", "public", both).message, self.warning(both, "the private key", 0o644))

    def test_KeysAndPasswordsInFiles(self):
        path = self.write("others", "correct horse\n")
        guarded = self.private("guarded", openssl("pkcs8", "-topk8", "-in", keys / "rsa", "-passout", f"pass:{PASSWORD}"))
        for mode, warned in ((0o644, True), (0o640, True), (0o600, False)):
            path.chmod(mode)
            result = run("hmac", "--key-file", path, data)
            self.assertEqual((result.code, result.message), (0, self.warning(path, "the key", mode) if warned else ""))
            result = run("key", "info", guarded, "--password-file", path)
            self.assertEqual((result.code, result.message), (0, self.warning(path, "the password", mode) if warned else ""))
        self.assertDone(run("hmac", "--key-file", "/dev/null", data))
        self.assertDone(run("hmac", "--key-file", "-", data, stdin=b"x"))

    def test_WarningsCannotPlayWithTheTerminal(self):
        path = scratch / "\x1b[2Jk\n\u202ey"
        path.write_bytes((keys / "rsa").read_bytes())
        path.chmod(0o644)
        result = run("key", "info", path)
        self.assertEqual(result.code, 0)
        self.assertHarmless(result.err)
        self.assertEqual(result.message.count("\n"), 1)


class KeyFiles(KeysTest):
    """The content of files: keys, other blocks, damaged blocks."""

    def refuses(self, content, *said, line=None, commands=("info", "public")):
        path = self.private("refused", content)
        place = f":{line}: " if line else ": "
        self.assertInputError(run("key", commands[0], path), f"{path}{place}", *said)
        self.assertInputError(run("key", commands[-1], "-", stdin=path.read_bytes()), f"standard input{place}", *said)

    def test_KeysWithNumbersThatDoNotFitAreBad(self):
        der = bytearray(openssl("pkcs8", "-topk8", "-nocrypt", "-in", keys / "rsa", "-outform", "DER"))
        for at in (-5, -200, 400, 700):
            changed = bytearray(der)
            changed[at] ^= 1
            for path in (self.private("bad.der", changed), self.private("bad.pem", pem(bytes(changed), "PRIVATE KEY"))):
                result = run("key", "info", path)
                self.assertEqual((result.code, result.err), (1, b""))
                self.assertRegex(result.text, r"(?m)^check   bad: [a-z ]+")
                answer = run("key", "info", "--json", path)
                self.assertEqual((answer.code, answer.json()["verdict"]), (1, "bad"))
                self.assertTrue(answer.json()["reason"])
                # A signature with such a key may fail, but does not end in a crash.
                made = run("signature", "make", "--key", path, data)
                self.assertIn(made.code, (0, 2))
        der = openssl("pkcs8", "-topk8", "-nocrypt", "-in", keys / "P-256", "-outform", "DER")
        at = der.index(b"\x04\x20") + 2
        for number in (der[at:at + 31] + bytes([der[at + 31] ^ 1]), bytes(32), b"\xff" * 32):  # fmt: skip
            path = self.private("bad.der", der[:at] + number + der[at + 32 :])
            result = run("key", "info", path)
            self.assertIn(result.code, (1, 2))
            self.assertEqual(run("key", "info", "--json", path).code, result.code)
            self.assertIn(run("signature", "make", "--key", path, data).code, (0, 2))
        # The first changed key has a valid private number, but not the one of the public key.
        path = self.private("bad.der", der[:at] + der[at : at + 31] + bytes([der[at + 31] ^ 1]) + der[at + 32 :])
        self.assertEqual(run("key", "info", path).code, 1)

    def test_PublicPointsBesideTheCurveAreNotTaken(self):
        der = bytearray(openssl("pkey", "-pubin", "-in", keys / "P-256.pub", "-outform", "DER"))
        der[-1] ^= 1
        for path in (self.write("point.der", der), self.write("point.pem", pem(bytes(der), "PUBLIC KEY"))):
            self.assertEqual(run("key", "info", path).code, 2)
            self.assertEqual(self.check(path, b"x").code, 2)

    def test_FlippedBytesNeverAbort(self):
        for name in ("rsa", "P-256"):
            der = openssl("pkcs8", "-topk8", "-nocrypt", "-in", keys / name, "-outform", "DER")
            guarded = openssl("pkcs8", "-topk8", "-in", keys / name, "-passout", f"pass:{PASSWORD}", "-outform", "DER")
            for content, more in ((der, []), (guarded, ["--password-file", secret])):
                places = sorted(random.Random(4).sample(range(40), 9) + random.Random(5).sample(range(len(content)), 6))
                for index, at in enumerate(places):
                    changed = bytearray(content)
                    changed[at] ^= 1 << random.Random(at).randrange(8)
                    # A count of rounds that is too great would take hours.
                    if content is guarded and 10 < at < 80:
                        continue
                    path = self.private("flipped", changed)
                    if index % 2:
                        self.assertIn(run("signature", "make", "--key", path, *more, data).code, (0, 2))
                        continue
                    result = run("key", "info", path, *more)
                    self.assertIn(result.code, (0, 1, 2))
                    self.assertEqual(bool(result.out), result.code != 2)

    def test_CertificateAndKeyInOneFile(self):
        for name in ("rsa", "P-256"):
            key, certificate, public = ((keys / f"{name}{end}").read_bytes() for end in ("", ".crt", ".pub"))
            other = (keys / "P-384.crt").read_bytes() + (keys / "P-384.pub").read_bytes()
            for content in (certificate + key, key + certificate, other + key, other + key + certificate, b"# text\n" + other + b"text\n" + key):
                path = self.private("several", content)
                answer = self.assertDone(run("key", "info", "--json", path)).json()
                self.assertEqual(answer["holds"], "private key")
                self.assertEqual(run("key", "public", path).out, public)
                self.assertGood(self.check(keys / f"{name}.pub", self.sign(path)))
            # A public key comes before a certificate, and of each kind the first one is used.
            path = self.private("several", (keys / "P-384.crt").read_bytes() + public + other)
            self.assertEqual(run("key", "public", path).out, public)
            path = self.private("several", certificate + (keys / "P-384.crt").read_bytes())
            self.assertEqual(run("key", "public", path).out, public)
        path = self.private("two", (keys / "rsa").read_bytes() + (keys / "P-256").read_bytes())
        self.assertEqual(run("key", "public", path).out, (keys / "rsa.pub").read_bytes())

    def test_DamagedBlocksAreRefusedWithTheirLine(self):
        for name, label in ((keys / "P-256", "PRIVATE KEY"), (keys / "P-256.pub", "PUBLIC KEY"), (keys / "rsa.crt", "CERTIFICATE")):
            lines = name.read_text().splitlines()
            other = [(keys / "P-384.crt").read_text().splitlines()] if label == "PRIVATE KEY" else []
            for before in ([], ["text", "more text"], *other):
                def damaged(number, text):
                    return "\n".join(before + lines[: number - 1] + [text] + lines[number:]) + "\n"

                first = len(before) + 1
                self.refuses(damaged(2, "!" + lines[1][1:]), "wrong character, '!'", line=first + 1)
                self.refuses(damaged(2, lines[1][1:]), "base 64 is cut off", line=first + len(lines) - 2)
                self.refuses(damaged(len(lines), "-----END OTHER-----"), f"BEGIN says '{label}' and END says 'OTHER'", line=first + len(lines) - 1)
                self.refuses(damaged(len(lines), ""), "has no END line", line=first)
                self.refuses("\n".join(before + [lines[0], "AAAA", lines[-1]]), "does not parse", line=first)
                self.refuses("\n".join(before + [lines[0], lines[-1]]), "does not parse", line=first)
        guarded = openssl("pkcs8", "-topk8", "-in", keys / "P-256", "-passout", f"pass:{PASSWORD}").decode().splitlines()
        self.refuses("\n".join(guarded[:1] + ["!" + guarded[1][1:]] + guarded[2:]), "wrong character, '!'", line=2)
        self.refuses("\n".join(guarded[:1] + ["AAAA"] + guarded[-1:]), "", line=1)

    def test_DamagedTraditionalBlocksAreRefused(self):
        text = openssl("ec", "-in", keys / "P-256", "-aes128", "-passout", f"pass:{PASSWORD}").decode()
        for changed in (text.replace("AES-128-CBC", "AES-129-CBC"), text.replace("4,ENCRYPTED", "5,ENCRYPTED"), text.replace("DEK-Info", "DEK-Inf"),
                        re.sub("CBC,[0-9A-F]+", "CBC,00", text), re.sub("CBC,[0-9A-F]+", "CBC,zz", text), re.sub("DEK-Info:.*\n", "", text),
                        text.replace("\n\n", "\n\n!"), text.replace("DEK-Info: ", "DEK-Info: " + "A" * 10000)):  # fmt: skip
            self.assertNotEqual(text, changed)
            path = self.private("traditional", changed)
            self.assertInputError(run("key", "info", path, "--password-file", secret), f"{path}:")

    def test_FilesWithoutAKeyAreDescribed(self):
        self.refuses(b"", "is empty")
        self.refuses("text\n", "holds no key and no certificate; it is neither PEM text nor DER of one")
        for garbage in (bytes(1000), b"\xff" * 1000, b"\x30" * 1000, b"\x30\x80" * 1000, random.Random(6).randbytes(5000),
                        b"\x30\x84\xff\xff\xff\xff", b"\x30\x82\x10\x00" + bytes(100)):  # fmt: skip
            self.refuses(garbage, "holds no key and no certificate; it is neither PEM text nor DER of one")
        request = openssl("req", "-new", "-config", "config", "-key", keys / "rsa", "-subj", "/CN=x").decode()
        self.refuses(request, "holds no key and no certificate, only 'CERTIFICATE REQUEST'\n")
        parameters = openssl("ecparam", "-name", "P-256").decode()
        self.refuses(request + parameters, "holds no key and no certificate, only 'CERTIFICATE REQUEST', 'EC PARAMETERS'\n")
        old = openssl("rsa", "-in", keys / "rsa", "-RSAPublicKey_out").decode()
        self.refuses(old, "only an RSA PUBLIC KEY; 'openssl rsa -RSAPublicKey_in -pubout' turns it into a PUBLIC KEY")
        self.assertEqual(openssl("rsa", "-RSAPublicKey_in", "-pubout", stdin=old.encode()), (keys / "rsa.pub").read_bytes())
        self.refuses(pem(b"x", "\x1b[31mKEY"), "")
        path = self.private("many", "".join(pem(b"x", f"KIND {index}") for index in range(2000)))
        result = run("key", "info", path)
        self.assertInputError(result, f"{path}: holds no key and no certificate, only 'KIND 0', 'KIND 1', ")
        self.assertLess(len(result.message), 600)
        for name in ("rsa.pub", "rsa.crt"):
            result = run("signature", "make", "--key", keys / name, data)
            self.assertInputError(result, f"{keys / name}: holds no private key, only ")
        self.refuses("-----BEGIN PRIVATE KEY-----\n" * 10, "", line=1)

    def test_OtherTextIsNoProblem(self):
        self.refuses((keys / "rsa").read_text().encode("utf-16"), "holds no key and no certificate")

    def test_WhatCannotBeOpenedIsNamed(self):
        for command in ("info", "public"):
            self.assertInputError(run("key", command, "/nowhere"), "/nowhere: No such file or directory")
            self.assertInputError(run("key", command, ""), "'': No such file or directory")
            self.assertInputError(run("key", command, scratch), f"{scratch}: Is a directory")
            self.assertInputError(run("key", command, "/dev/null"), "/dev/null: is empty")
            self.assertInputError(run("key", command, "-"), "standard input: is empty")
            self.assertInputError(run("key", command), "FILE is required")
            self.assertInputError(limited(["key", command, "/dev/zero"], 512), "/dev/zero: is larger than 1 MiB, the limit for a key")
        path = scratch / "100MB"
        with open(path, "wb") as file:
            file.truncate(100 * 1000 * 1000)
        self.assertInputError(run("key", "info", path), f"{path}: is larger than 1 MiB, the limit for a key")
        self.assertInputError(run("signature", "make", "--key", path, data), f"{path}: is larger than 1 MiB, the limit for a key")
        self.assertInputError(run("signature", "check", "--key", keys / "rsa.pub", "--signature", path, data), f"{path}: is larger than 64 MiB")
        path.unlink()

    def test_NoPermissionIsSaid(self):
        if os.geteuid() == 0:
            self.skipTest("root may read everything")
        path = self.private("forbidden", (keys / "rsa").read_bytes())
        path.chmod(0)
        self.assertInputError(run("key", "info", path), f"{path}: Permission denied")

    def test_HostileNamesAreMadeHarmless(self):
        folder = self.folder()
        names = (b"\x1b[31mred", b"\x9b2J", "a\u202eb".encode(), b"a\nb", b"\xff\xfe", b"a\rb", b"[a,b]", b"with blank", b"++")
        commands = (["key", "info"], ["key", "public"], ["signature", "make", "--key"], ["hmac", "--key-file"],
                    ["signature", "check", "--key", keys / "rsa.pub", "--signature"],
                    ["signature", "convert", "--curve", "P-256", "--to", "raw"])  # fmt: skip
        for index, name in enumerate(names):
            for command in commands if index == 0 else [commands[0], commands[1 + index % 5]]:
                # The third and the fifth command also need the signed data.
                arguments = [*command, name, *([data] if command[:2] in (["signature", "make"], ["signature", "check"]) else [])]
                path = folder / os.fsdecode(name)
                path.unlink(missing_ok=True)
                missing = run(*arguments, cwd=folder)
                self.assertEqual((missing.code, missing.out), (2, b""))
                self.assertHarmless(missing.err)
                path.write_bytes(b"-----BEGIN PRIVATE KEY-----\n\x1b\n-----END PRIVATE KEY-----\n")
                damaged = run(*arguments, cwd=folder)
                self.assertHarmless(damaged.err)
                self.assertHarmless(damaged.out)
                if arguments[0] == "key":
                    self.assertEqual((damaged.code, damaged.message.count("\n")), (2, 1))
            path.write_bytes((keys / "rsa").read_bytes())
            path.chmod(0o600)
            self.assertDone(run("key", "info", name, cwd=folder))
            self.assertHarmless(self.assertDone(run("key", "info", "--json", name, cwd=folder)).out)

    def test_DashedNamesNeedTheDashes(self):
        folder = self.folder()
        for name in ("-x", "--json", "--"):
            (folder / name).write_bytes((keys / "rsa.pub").read_bytes())
            self.assertEqual(self.assertDone(run("key", "public", "--", name, cwd=folder)).out, (keys / "rsa.pub").read_bytes())

    def test_PipesAreRead(self):
        path = scratch / "key-pipe"
        os.mkfifo(path)
        writer = threading.Thread(target=lambda: path.write_bytes((keys / "rsa").read_bytes()))
        writer.start()
        self.assertEqual(self.assertDone(run("key", "public", path)).out, (keys / "rsa.pub").read_bytes())
        writer.join()

    def test_HostileTextsTakeLittleTime(self):
        for text in (b"-----BEGIN PRIVATE KEY\n" * (MIB // 92),
                     b"-----BEGIN PRIVATE KEY-----\n" + b"A" * (MIB // 4) + b"\n-----END PRIVATE KEY-----\n",
                     b"-----BEGIN X-----\n-----END X-----\n" * (MIB // 140), b"\x30\x80" * (MIB // 4)):  # fmt: skip
            path = self.private("hostile", text)
            began = time.monotonic()
            result = limited(["key", "info", path], 512)
            self.assertEqual((result.code, result.out), (2, b""))
            self.assertLess(len(result.message), 1000)
            self.assertLess(time.monotonic() - began, 20)


if __name__ == "__main__":
    unittest.main(verbosity=2)
