#!/usr/bin/env python3
"""Keys, signatures, keyed digests, random data and UUIDs of the command line tool, with openssl as its peer. CRY_TOOL names the program."""

import base64
import contextlib
import hashlib
import hmac
import json
import os
import pty
import random
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import threading
import time
import unittest
import uuid
from pathlib import Path

import tool
from tool import MIB, TOOL, AtTerminal, limited, pem, run, run_on_terminal

PASSWORD = "correct horse"
NEAR_CURVES = {"P-256": "prime256v1", "P-384": "secp384r1", "P-521": "secp521r1"}
WIDTHS = {"P-256": 32, "P-384": 48, "P-521": 66}
DIGESTS = ["md5", "sha1", "sha224", "sha256", "sha384", "sha512", "sha3-224", "sha3-256", "sha3-384", "sha3-512"]
DATA = b"The data that is signed.\n" * 40


def openssl(*arguments, stdin=b"", check=True):
    done = subprocess.run(["openssl", *map(os.fsencode, arguments)], input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=scratch)
    if check and done.returncode:
        raise AssertionError(f"openssl {arguments}: {done.stderr.decode()}")
    return done.stdout if check else done


def openssl_agrees(key, digest, signature, data):
    """What the openssl command says of a signature."""
    done = openssl("dgst", f"-{digest}", "-verify", key, "-signature", signature, data, check=False)
    return done.returncode == 0 and done.stdout == b"Verified OK\n"


def der_of(text):
    return base64.b64decode("".join(line for line in text.splitlines() if not line.startswith("-----")))


def setUpModule():
    """Keys that openssl made: NAME (private), NAME.pub, NAME.crt."""
    global scratch, keys, data, secret
    scratch = tool.prepare()
    keys = scratch / "keys"
    keys.mkdir()
    (scratch / "config").write_text("[req]\ndistinguished_name=dn\n[dn]\n")
    openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", keys / "rsa")
    for name in NEAR_CURVES:
        openssl("genpkey", "-algorithm", "EC", "-pkeyopt", f"ec_paramgen_curve:{name}", "-out", keys / name)
    for name in ("rsa", *NEAR_CURVES):
        (keys / name).chmod(0o600)
        openssl("pkey", "-in", keys / name, "-pubout", "-out", keys / f"{name}.pub")
        openssl("req", "-x509", "-new", "-config", "config", "-key", keys / name, "-subj", f"/CN={name}", "-out", keys / f"{name}.crt")
    data = scratch / "data"
    data.write_bytes(DATA)
    secret = scratch / "secret"
    secret.write_text(PASSWORD + "\n")
    secret.chmod(0o600)


class KeysTest(tool.ToolTest):
    def sign(self, key, *more, digest="sha256", what=DATA):
        return self.assertDone(run("signature", "make", "--key", key, "--algorithm", digest, *more, stdin=what)).out

    def check(self, key, signature, *more, digest="sha256", what=DATA, name="a.sig", **keywords):
        path = signature if isinstance(signature, Path) else self.write(name, signature)
        return run("signature", "check", "--key", key, "--algorithm", digest, "--signature", path, *more, stdin=what, **keywords)

    def assertGood(self, result):
        self.assertEqual((result.code, result.err), (0, b""), result.text)
        self.assertTrue(result.text.startswith("good: "), result.text)

    def assertBad(self, result, hint=""):
        self.assertEqual((result.code, result.err), (1, b""), result.text)
        self.assertTrue(result.text.startswith("bad: the signature is not the key's for "), result.text)
        lines = result.text.splitlines()
        self.assertEqual(len(lines), 2 if hint else 1, result.text)
        self.assertIn(hint, lines[-1])


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


class KeysOfOpenssl(KeysTest):
    """What openssl writes is read."""

    def reads(self, path, name, form, *more):
        """The key of a file is the one of that name, and it can be used."""
        result = self.assertDone(run("key", "public", path, *more))
        self.assertEqual(result.out, (keys / f"{name}.pub").read_bytes(), path)
        answer = self.assertDone(run("key", "info", "--json", path, *more)).json()
        kind = "RSA" if name == "rsa" else "EC"
        self.assertEqual((answer["verdict"], answer["type"], answer["form"]), ("good", kind, form))
        self.assertEqual(answer.get("curve"), NEAR_CURVES.get(name))
        self.assertEqual(answer["bits"], 2048 if name == "rsa" else int(name[2:]))
        public = hashlib.sha256(der_of((keys / f"{name}.pub").read_text())).hexdigest().upper()
        self.assertEqual(answer["sha256"].replace(":", ""), public)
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
                    path = self.private("p8", openssl(*command))
                    self.assertIn(b"BEGIN ENCRYPTED PRIVATE KEY", path.read_bytes())
                    self.reads(path, name, "PKCS#8, protected by a password", "--password-file", secret)
                    path = self.private("p8.der", openssl(*command, "-outform", "DER"))
                    self.reads(path, name, "PKCS#8 in DER, protected by a password", "--password-file", secret)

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
            self.assertEqual((answer["type"], answer["bits"], answer["verdict"]), (algorithm, bits, "good"))
            self.assertEqual(run("key", "public", path).out, openssl("pkey", "-in", path, "-pubout"))

    def test_ExplicitParametersAreRead(self):
        path = self.private("explicit", openssl("ecparam", "-name", "P-256", "-genkey", "-param_enc", "explicit"))
        self.assertEqual(run("key", "info", path).code, 0)
        self.assertEqual(run("key", "public", path).out, openssl("ec", "-in", path, "-pubout"))


class Generate(KeysTest):
    """What is made here, openssl reads."""

    def assertKeyOf(self, path, kind, bits, curve=None):
        said = openssl("pkey", "-in", path, "-check", "-noout")
        self.assertIn(b"Key is valid", said)
        self.assertEqual(path.read_bytes(), openssl("pkcs8", "-topk8", "-nocrypt", "-in", path))
        answer = self.assertDone(run("key", "info", "--json", path)).json()
        expected = {"holds": "private key", "form": "PKCS#8", "type": kind, "bits": bits, "verdict": "good"}
        if curve:
            expected["curve"] = curve
        self.assertEqual({name: answer.get(name) for name in expected}, expected)
        self.assertEqual(run("key", "public", path).out, openssl("pkey", "-in", path, "-pubout"))

    def test_RsaKeysAreGood(self):
        for bits in (1024, 2048, 2056, 3072):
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
            self.assertEqual(run("key", "generate", kind, size, "--json").json()["curve"], curve)

    def curves(self):
        return self.assertDone(run("key", "curves", "--json")).json()["curves"]

    def test_CurvesAreListedInBothForms(self):
        curves = self.curves()
        self.assertGreater(len(curves), 80)
        self.assertEqual([each["value"] for each in curves], list(range(len(curves))))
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
        for each in must + others[:: max(1, len(others) // 20)]:
            with self.subTest(each["curve"]):
                path, public, signature = (folder / f"{each['value']}{end}" for end in ("", ".pub", ".sig"))
                self.assertDone(run("key", "generate", "ec", each.get("nist", each["curve"]), "--out", path))
                self.assertEqual(mode_of(path), 0o600)
                self.assertIn(b"Key is valid", openssl("pkey", "-in", path, "-check", "-noout"))
                self.assertIn(each["curve"].encode(), openssl("ec", "-in", path, "-noout", "-text"))
                public.write_bytes(openssl("pkey", "-in", path, "-pubout"))
                self.assertEqual(run("key", "public", path).out, public.read_bytes())
                answer = run("key", "info", "--json", public).json()
                self.assertEqual((answer["type"], answer["curve"], answer["verdict"]), ("EC", each["curve"], "good"))
                signature.write_bytes(self.sign(path))
                self.assertTrue(openssl_agrees(public, "sha256", signature, data))

    def test_EveryCurveEitherWorksOrIsRefused(self):
        # The curves without a field of their own in OpenSSL, or with another algorithm, must not end badly either.
        for name in ("SM2", "Oakley-EC2N-3", "Oakley-EC2N-4", "wap-wsg-idm-ecid-wtls1", "wap-wsg-idm-ecid-wtls12", "secp112r1", "c2tnb431r1"):
            path = self.folder() / "key"
            result = run("key", "generate", "ec", name, "--out", path)
            if result.code:
                self.assertInputError(result, "OpenSSL cannot make such a key")
                self.assertFalse(path.exists())
            else:
                self.assertEqual(run("key", "info", path).code, 0, name)

    def test_WhatCannotBeMadeIsSaid(self):
        for size in ("1023", "16385", "0", "999999"):
            self.assertInputError(run("key", "generate", "rsa", size), f"the bits of an RSA key: '{size}' is not a number from 1024 to 16384")
        for size in ("", "x", "2048x", " 2048", "+2048", "2048.0", "0x800", "2e3", "99999999999999999999999", "٢٠٤٨", "P-256"):
            self.assertInputError(run("key", "generate", "rsa", size), f"the bits of an RSA key: '{size}' is not a number from 1024 to 16384")
        for curve in ("", "P-255", "2048", "P256", "secp256", "prime256v1 ", "../x"):
            self.assertInputError(run("key", "generate", "ec", curve), f"key generate ec: '{curve}' is no curve; 'cry key curves' lists them")
        for kind in ("", "dsa", "rsa ", "ed25519", "--", "\x1b[31m"):
            result = run("key", "generate", kind, "2048") if kind != "--" else run("key", "generate", "--", "--", "2048")
            self.assertInputError(result, "'", "is no kind of key; known are rsa and ec")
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
            self.assertEqual((answer["type"], answer["bits"]), (kind, bits))
            self.assertEqual(answer["publicKey"].encode(), openssl("pkey", "-in", path, "-pubout"))
            self.assertNotIn("file", answer)

            path = self.folder() / "key"
            result = self.assertDone(run("key", "generate", *arguments, "--json", "--out", path))
            answer = result.json()
            self.assertNotIn("privateKey", answer)
            self.assertNotIn(b"PRIVATE", result.out)
            body = path.read_text().splitlines()[1:-1]
            for line in body:
                self.assertNotIn(line, result.text)
            self.assertEqual((answer["file"], answer["publicKey"].encode()), (str(path), openssl("pkey", "-in", path, "-pubout")))

    def test_LongWorkGivesASignOfLife(self):
        command = ["key", "generate", "rsa", "4608"]
        result = run(*command)
        self.assertEqual((result.code, result.message), (0, "cry: making an RSA key of 4608 bits, which may take minutes\n"))
        self.assertKeyOf(self.private("4608", result.out), "RSA", 4608)
        self.assertEqual(run("key", "generate", "ec", "P-521").message, "")

    def test_LongWorkShowsTheSecondsOnATerminal(self):
        for _ in range(10):  # until one takes long enough to be seen
            result = run_on_terminal("key", "generate", "rsa", "4608", on={"err"})
            self.assertEqual(result.code, 0)
            self.assertTrue(result.out.startswith(b"-----BEGIN PRIVATE KEY-----\n"))
            self.assertTrue(result.err.endswith(b"\r\x1b[K"), result.err)
            if b"bits: " in result.err:
                break
        self.assertRegex(result.err, rb"\A(\r\x1b\[Kmaking an RSA key of 4608 bits: \d+ s)+\r\x1b\[K\Z")
        self.assertEqual(run_on_terminal("key", "generate", "rsa", "2048", on={"err"}).err, b"")


class Hmac(KeysTest):
    def test_EveryAlgorithmGivesWhatOpensslGives(self):
        for name in DIGESTS:
            for key in (b"k", b"Jefe", os.urandom(20), os.urandom(64), os.urandom(131), os.urandom(300)):
                path = self.private("hmac.key", key)
                expected = hmac.new(key, DATA, name.replace("sha3-", "sha3_")).hexdigest()
                result = self.assertDone(run("hmac", "--algorithm", name, "--key-file", path, data))
                self.assertEqual(result.text, f"{expected}  {data}\n")
                self.assertEqual(run("hmac", "--algorithm", name, "--key-hex", key.hex(), data).text, result.text)
            said = openssl("dgst", f"-{name}", "-mac", "HMAC", "-macopt", f"hexkey:{key.hex()}", data).decode()
            self.assertEqual(said.split("= ")[1].strip(), expected)
            said = openssl("dgst", f"-{name}", "-hmac", "Jefe", data).decode()
            self.assertEqual(said.split("= ")[1].strip(), run("hmac", "--algorithm", name, "--key-hex", "4a656665", data).text.split()[0])

    def test_KnownAnswer(self):
        # RFC 4231, case 2.
        expected = "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"
        result = self.assertDone(run("hmac", "--key-hex", "4a656665", stdin=b"what do ya want for nothing?"))
        self.assertEqual(result.text, f"{expected}  -\n")
        answer = run("hmac", "--json", "--key-hex", "4A656665", "-", stdin=b"what do ya want for nothing?").json()
        expected = {"format": 1, "algorithm": "CRY_HASH_ALGORITHM_SHA2_256", "files": [{"file": "-", "mac": expected}]}
        self.assertEqual(answer, expected)

    def test_EmptyKeysAndDataAreTaken(self):
        expected = hmac.new(b"", b"", "sha256").hexdigest()
        for arguments in (["--key-hex", ""], ["--key-hex="], ["--key-file", self.private("empty.key", b"")], ["--key-file", "/dev/null"]):
            self.assertEqual(self.assertDone(run("hmac", *arguments)).text, f"{expected}  -\n")

    def test_EveryByteOfTheKeyFileCounts(self):
        for key in (b"secret", b"secret\n", b"secret\r\n", b"\0secret\0", b"\xff" * 200):
            result = self.assertDone(run("hmac", "--key-file", self.private("bytes.key", key), stdin=DATA))
            self.assertEqual(result.text.split()[0], hmac.new(key, DATA, "sha256").hexdigest())
            self.assertEqual(run("hmac", "--key-file", "-", data, stdin=key).text.split()[0], result.text.split()[0])

    def test_BadKeysAreRefused(self):
        self.assertInputError(run("hmac", data), "the key is missing: --key-file or --key-hex gives it")
        self.assertInputError(run("hmac", "--key-hex", "00", "--key-file", secret, data), "--key-file excludes --key-hex")
        self.assertInputError(run("hmac", "--key-hex", "123", data), "--key-hex: an odd number of digits")
        for digits, place in (("0g", 2), ("g0", 1), ("00 0", 3), ("0x00", 2), ("0\x1b", 2), ("é", 1), ("0é0", 2)):
            result = run("hmac", "--key-hex", digits, data)
            self.assertInputError(result, f"--key-hex: a character that is no hexadecimal digit at place {place}\n")
            self.assertHarmless(result.err)
        self.assertInputError(run("hmac", "--key-file", "/nowhere", data), "/nowhere: No such file or directory")
        self.assertInputError(run("hmac", "--key-file", scratch, data), f"{scratch}: Is a directory")
        self.assertInputError(run("hmac", "--key-file", "-"), "standard input: the key was read from it already")
        self.assertInputError(run("hmac", "--key-file", "-", "-"), "standard input: the key was read from it already")
        self.assertInputError(limited(["hmac", "--key-file", "/dev/zero", data], 512), "/dev/zero: is larger than 64 MiB")
        self.assertInputError(run("hmac", "--key-hex", "00", "--algorithm", "crc32", data), "--algorithm: 'crc32' is unknown; known are md5, ")

    def test_OneUnreadableFileDoesNotHideTheOthers(self):
        result = run("hmac", "--key-hex", "00", "/nowhere", data, scratch)
        expected = hmac.new(b"\0", DATA, "sha256").hexdigest()
        self.assertEqual((result.code, result.text), (2, f"{expected}  {data}\n"))
        self.assertEqual(result.message, f"cry: /nowhere: No such file or directory\ncry: {scratch}: Is a directory\n")

    def test_NamesAreWrittenAsHashDoes(self):
        for name in (b"line\nend", b"back\\slash", b"carriage\rreturn", b"with blank", b"\xff"):
            path = scratch / os.fsdecode(name)
            path.write_bytes(DATA)
            hashed, keyed = run("hash", name, cwd=scratch), self.assertDone(run("hmac", "--key-hex", "00", name, cwd=scratch))
            expected = hashed.out.replace(hashlib.sha256(DATA).hexdigest().encode(), hmac.new(b"\0", DATA, "sha256").hexdigest().encode())
            self.assertEqual(keyed.out, expected)


class Random(KeysTest):
    def test_SizesAreRight(self):
        for count in (1, 2, 3, 16, 57, 1000, 65537, (3 << 18) - 1, 3 << 18, (3 << 18) + 1, 2000003):
            raw = self.assertDone(run("random", str(count))).out
            self.assertEqual(len(raw), count)
            self.assertRegex(run("random", "--hex", str(count)).text, rf"\A[0-9a-f]{{{2 * count}}}\n\Z" if count < 65536 else r"\A[0-9a-f]+\n\Z")
            text = run("random", "--base64", str(count)).text
            self.assertTrue(text.endswith("\n") and text.count("\n") == 1)
            self.assertEqual(len(base64.b64decode(text.rstrip("\n"), validate=True)), count)
            self.assertEqual(len(run("random", "--hex", str(count)).out), 2 * count + 1)

    def test_BytesDiffer(self):
        self.assertEqual(len({run("random", "16").out for _ in range(20)}), 20)
        much = run("random", "1000000").out
        for value in range(256):
            self.assertTrue(3500 < much.count(value) < 4320, value)
        self.assertEqual(len({much[at : at + 16] for at in range(0, len(much), 16)}), 62500)

    def test_JsonHoldsTheBytes(self):
        answer = self.assertDone(run("random", "--json", "5")).json()
        self.assertEqual((answer["format"], answer["count"], len(bytes.fromhex(answer["hex"]))), (1, 5, 5))
        self.assertEqual(sorted(answer), ["count", "format", "hex"])
        self.assertEqual(sorted(run("random", "--json", "--hex", "5").json()), ["count", "format", "hex"])
        answer = self.assertDone(run("random", "--json", "--base64", "5")).json()
        self.assertEqual(len(base64.b64decode(answer["base64"], validate=True)), 5)

    def test_FilesHoldTheForms(self):
        folder = self.folder()
        for form, size in (([], 1000), (["--hex"], 2001), (["--base64"], 1337)):
            path = folder / f"file{len(form) and form[0]}"
            result = self.assertDone(run("random", "1000", *form, "--out", path))
            self.assertEqual((result.out, path.stat().st_size, mode_of(path)), (b"", size, 0o600))
        self.assertEqual(len(base64.b64decode((folder / "file--base64").read_text().rstrip("\n"), validate=True)), 1000)
        self.assertEqual(len(bytes.fromhex((folder / "file--hex").read_text())), 1000)
        self.assertEqual(len(self.assertDone(run("random", "1000", "--out", "-")).out), 1000)

    def test_CountsThatAreNoneAreRefused(self):
        for count in ("", "0", "000", "x", "1k", " 1", "1 ", "+1", "1.0", "0x10", "1e3", "9" * 19, "9" * 100, "٣", "\x1b[2J"):
            result = run("random", count)
            self.assertInputError(result, "COUNT: '", "is not a number from 1 to ")
            self.assertHarmless(result.err)
        self.assertInputError(run("random", "-1"), "")
        self.assertInputError(run("random", "--", "-1"), "COUNT: '-1' is not a number")
        self.assertInputError(run("random"), "COUNT is required; 'cry random --help'")
        self.assertInputError(run("random", "1", "2"), "one argument too many, '2'")
        self.assertInputError(run("random", "1", "--hex", "--base64"), "")
        self.assertInputError(run("random", "1", "--json", "--out", "x"), "")
        self.assertInputError(run("random", "1", "--force"), "--force requires --out")
        path = self.folder() / "much"
        for more in (["--out", path], ["--json"]):
            self.assertInputError(run("random", str((1 << 30) + 1), *more), "more than 1 GiB is written to standard output only")
        self.assertFalse(path.exists())

    def test_RawBytesDoNotGoToATerminal(self):
        result = run_on_terminal("random", "16", on={"out"})
        self.assertEqual((result.code, result.out), (2, b""))
        self.assertEqual(result.message, "cry: raw bytes do not go to a terminal; --hex, --base64 or --out gives them another way\n")
        self.assertRegex(run_on_terminal("random", "16", "--hex", on={"out"}).out, rb"\A[0-9a-f]{32}\n\Z")
        self.assertEqual(run_on_terminal("random", "16", "--json", on={"out"}).code, 0)
        result = run_on_terminal("signature", "make", "--key", keys / "P-256", data, on={"out"})
        self.assertEqual((result.code, result.out), (2, b""))
        self.assertTrue(result.message.startswith("cry: raw bytes do not go to a terminal"))

    def test_MuchIsStreamed(self):
        process = subprocess.Popen([TOOL, "random", "9" * 15], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        length = 0
        while length < 100 * MIB:
            length += len(process.stdout.read(MIB))
        if not tool.instrumented():
            resident = int(re.search(r"VmHWM:\s+(\d+) kB", Path(f"/proc/{process.pid}/status").read_text())[1])
            self.assertLess(resident, 64 << 10)
        process.stdout.close()
        message = process.stderr.read()
        process.stderr.close()
        self.assertEqual((process.wait(timeout=30), message), (-signal.SIGPIPE, b""))

    def test_FullDiskBehindStandardOutputIsNoticed(self):
        for arguments in (["random", "10"], ["random", "10", "--hex"], ["random", "10", "--json"], ["random", "10000000", "--base64"], ["uuid"],
                          ["key", "generate", "ec", "P-256"], ["key", "curves"], ["key", "info", keys / "rsa"], ["key", "public", keys / "rsa"],
                          ["signature", "make", "--key", keys / "rsa", data], ["hmac", "--key-hex", "00", data]):  # fmt: skip
            with self.subTest(arguments), open("/dev/full", "wb") as full:
                done = subprocess.run([TOOL, *arguments], stdin=subprocess.DEVNULL, stdout=full, stderr=subprocess.PIPE)
                self.assertEqual((done.returncode, done.stderr), (2, b"cry: standard output: No space left on device\n"))


class Uuid(KeysTest):
    FLAGS = {
        "--uppercase": str.upper,
        "--low-line": lambda text: text.replace("-", "_"),
        "--curly-brackets": lambda text: "{" + text + "}",
        "--apostrophes": lambda text: "'" + text + "'",
        "--quotation-marks": lambda text: '"' + text + '"',
    }
    SPACES = {"dns": uuid.NAMESPACE_DNS, "url": uuid.NAMESPACE_URL, "oid": uuid.NAMESPACE_OID, "x500": uuid.NAMESPACE_X500}
    TEXT = "6ba7b810-9dad-11d1-80b4-00c04fd430c8"

    def test_RandomOnesAreRandom(self):
        seen = set()
        for _ in range(10):
            text = self.assertDone(run("uuid")).text
            self.assertRegex(text, r"\A[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\n\Z")
            self.assertEqual((uuid.UUID(text.strip()).version, uuid.UUID(text.strip()).variant), (4, uuid.RFC_4122))
            seen.add(text)
        self.assertEqual(len(seen), 10)

    def test_NameBasedOnesAreThoseOfPython(self):
        for space, reference in [*self.SPACES.items(), ("DNS", uuid.NAMESPACE_DNS), (str(uuid.NAMESPACE_URL), uuid.NAMESPACE_URL),
                                 ("{" + self.TEXT.upper() + "}", uuid.UUID(self.TEXT)), (str(uuid.UUID(int=0)), uuid.UUID(int=0))]:  # fmt: skip
            for name in ("", "www.example.org", "-x", "--", "http://example.org/?a=[b,c]", "Größe 日本 🙂", "a\nb", "n" * 5000):
                expected = str(uuid.uuid5(reference, name))
                for arguments in (["--namespace", space, f"--name={name}"], [f"--name={name}", f"--namespace={space}"]):
                    self.assertEqual(self.assertDone(run("uuid", *arguments)).text, expected + "\n")

    def test_KnownNameBasedOne(self):
        result = run("uuid", "--namespace", "dns", "--name", "www.example.com")
        self.assertEqual(result.text, "2ed6657d-e927-568b-95e1-2665a8aea6a2\n")

    def test_FlagsChangeTheForm(self):
        base = str(uuid.uuid5(uuid.NAMESPACE_DNS, "x"))
        names = list(self.FLAGS)
        for choice in range(1 << len(names)):
            given = [name for index, name in enumerate(names) if choice >> index & 1]
            expected = base
            for name in given:
                expected = self.FLAGS[name](expected)
            self.assertEqual(self.assertDone(run("uuid", "--namespace", "dns", "--name", "x", *given)).text, expected + "\n", given)
            self.assertEqual(run("uuid", "--json", "--parse", expected).json()["uuid"], base)
        for name in names:
            text = run("uuid", name).text.strip()
            self.assertEqual(self.FLAGS[name](str(uuid.UUID(re.sub("[^0-9a-fA-F]", "", text)))), text)

    def test_CountGivesAsMany(self):
        for count in (1, 2, 1000):
            lines = self.assertDone(run("uuid", "--count", str(count))).text.splitlines()
            self.assertEqual((len(lines), len(set(lines))), (count, count))
        lines = self.assertDone(run("uuid", "--count", "100000")).text.splitlines()
        self.assertEqual((len(lines), len(set(lines))), (100000, 100000))
        for count in ("0", "-1", "1000001", "", "x", "1.5", "1e3", "99999999999999999999", "-99999999999999999999", "1 2"):
            self.assertInputError(run("uuid", f"--count={count}"), "--count: ", "1 to 1000000")
        self.assertInputError(run("uuid", "--count"), "--count: 1 required ", " missing; 'cry uuid --help'")
        self.assertInputError(run("uuid", "--count", "1", "--count", "2"), "--count: At Most 1 required but received 2")
        answer = self.assertDone(run("uuid", "--json", "--count", "3", "--uppercase")).json()
        self.assertEqual((answer["format"], len(answer["uuids"])), (1, 3))
        for text in answer["uuids"]:
            self.assertEqual(text, str(uuid.UUID(text)).upper())

    def test_CountsAreDecimal(self):
        # As those of 'cry random' are.
        for count in ("0x10", "010"):
            self.assertInputError(run("uuid", f"--count={count}"), "--count: ")

    def test_ParseTellsTheKind(self):
        for text, variant, version in [
            (self.TEXT, "standard (RFC 4122)", "1 (time based)"),
            ("000003e8-cbb9-21ea-b201-00045a86c8a1", "standard (RFC 4122)", "2 (DCE security)"),
            (str(uuid.uuid3(uuid.NAMESPACE_DNS, "x")), "standard (RFC 4122)", "3 (name based, MD5)"),
            (str(uuid.uuid4()), "standard (RFC 4122)", "4 (random)"),
            (str(uuid.uuid5(uuid.NAMESPACE_DNS, "x")), "standard (RFC 4122)", "5 (name based, SHA-1)"),
            ("00000000-0000-0000-8000-000000000000", "standard (RFC 4122)", "0"),
            ("ffffffff-ffff-ffff-bfff-ffffffffffff", "standard (RFC 4122)", "15"),
            ("00000000-0000-0000-0000-000000000000", "reserved, NCS", None),
            ("00000000-0000-4000-7fff-000000000000", "reserved, NCS", None),
            ("00000000-0000-4000-c000-000000000000", "reserved, Microsoft", None),
            ("ffffffff-ffff-ffff-ffff-ffffffffffff", "reserved for the future", None),
        ]:
            expected = f"{text}\nvariant  {variant}\n" + (f"version  {version}\n" if version else "")
            self.assertEqual(self.assertDone(run("uuid", "--parse", text)).text, expected)
            answer = self.assertDone(run("uuid", "--json", "--parse", text)).json()
            self.assertEqual((answer["verdict"], answer["uuid"], answer.get("version")), ("good", text, int(version.split()[0]) if version else None))
            self.assertEqual(answer.get("version"), uuid.UUID(text).version if version else None)

    def test_ParseTakesMarksAroundIt(self):
        for text in (self.TEXT.upper(), "{%s}", "'%s'", '"%s"', "\"'{%s}'\"", "{'\"%s\"'}", "'{%s}'"):
            given = text.replace("%s", self.TEXT)
            self.assertEqual(self.assertDone(run("uuid", "--parse", given)).text.splitlines()[0], self.TEXT)

    def test_ParseSaysWhatIsWrong(self):
        groups = "its digits are not in groups of 8, 4, 4, 4 and 12 with - or _ between them, in pairs of marks or none"
        for text, reason in [
            ("", "it has 0 hexadecimal digits, not 32"),
            (self.TEXT[:-1], "it has 31 hexadecimal digits, not 32"),
            (self.TEXT + "0", "it has 33 hexadecimal digits, not 32"),
            (self.TEXT[:-1] + "g", "it has characters that are no hexadecimal digits"),
            ("urn:uuid:" + self.TEXT, "it has characters that are no hexadecimal digits"),
            ("{" + self.TEXT, groups),
            (self.TEXT.replace("-", ""), groups),
            (self.TEXT.replace("-", " "), groups),
            ("6ba7b8109-dad-11d1-80b4-00c04fd430c8", groups),
            (self.TEXT.replace("-", "--"), groups),
        ]:
            result = run("uuid", f"--parse={text}")
            self.assertEqual((result.code, result.text, result.message), (1, "", f"cry: '{text}' is no UUID: {reason}\n"))
            answer = run("uuid", "--json", f"--parse={text}")
            expected = {"format": 1, "text": text, "verdict": "bad", "reason": reason}
            self.assertEqual((answer.code, answer.message, answer.json()), (1, "", expected))
        for text in ("{" + self.TEXT, self.TEXT + "}", "{" + self.TEXT + "'", "(" + self.TEXT + ")", "}" + self.TEXT + "{", "'{" + self.TEXT + "'}",
                     "urn:uuid:" + self.TEXT, self.TEXT + "\n" + self.TEXT, "n" * 100000):  # fmt: skip
            self.assertEqual(run("uuid", "--parse", text).code, 1, text[:80])

    def test_HostileTextIsMadeHarmless(self):
        for text in (b"\x1b[31m", b"\xff\xfe", "\u202ea".encode(), b"a\nb", b"\x9b2J"):
            result = run("uuid", "--parse", text)
            self.assertEqual((result.code, result.out), (1, b""))
            self.assertHarmless(result.err)
            self.assertHarmless(run("uuid", "--json", "--parse", text).out)
            self.assertHarmless(run("uuid", "--namespace", text, "--name", "x").err)

    def test_OptionsThatDoNotFitAreRefused(self):
        self.assertInputError(run("uuid", "--namespace", "dns"), "--namespace requires --name")
        self.assertInputError(run("uuid", "--name", "x"), "--name requires --namespace")
        self.assertInputError(run("uuid", "--namespace", "dns", "--name", "x", "--count", "2"), "--", "excludes")
        self.assertInputError(run("uuid", "--parse", self.TEXT, "--count", "2"), "--", "excludes")
        self.assertInputError(run("uuid", "--parse", self.TEXT, "--namespace", "dns", "--name", "x"), "--", "excludes")
        for space in ("", "dns ", "bogus", self.TEXT[1:], "{dns}"):
            expected = f"--namespace: '{space}' is neither dns, url, oid or x500 nor a UUID"
            self.assertInputError(run("uuid", f"--namespace={space}", "--name", "x"), expected)
        self.assertInputError(run("uuid", "x"), "one argument too many, 'x'")


class Signatures(KeysTest):
    def test_SignaturesGoBothWays(self):
        for name, digests in (("rsa", DIGESTS), ("P-256", DIGESTS), ("P-384", ["sha384", "sha3-384", "sha1"]), ("P-521", ["sha512", "sha256"])):
            for digest in digests:
                with self.subTest(name=name, digest=digest):
                    mine = self.write("mine.sig", self.sign(keys / name, digest=digest))
                    self.assertTrue(openssl_agrees(keys / f"{name}.pub", digest, mine, data))
                    theirs = self.write("theirs.sig", openssl("dgst", f"-{digest}", "-sign", keys / name, data))
                    for signature in (mine, theirs):
                        self.assertGood(self.check(keys / f"{name}.pub", signature, digest=digest))
                        self.assertBad(self.check(keys / f"{name}.pub", signature, digest=digest, what=DATA + b"\n"))
                    if name == "rsa":
                        self.assertEqual(mine.read_bytes(), theirs.read_bytes())

    def test_DsaKeysWorkToo(self):
        path = self.private("dsa", openssl("pkey", stdin=openssl("dsaparam", "-genkey", "1024")))
        public = self.write("dsa.pub", openssl("pkey", "-in", path, "-pubout"))
        signature = self.write("dsa.sig", self.sign(path))
        self.assertTrue(openssl_agrees(public, "sha256", signature, data))
        self.assertGood(self.check(public, signature))

    def test_EveryKindOfFileWithTheKeyChecks(self):
        for name in ("rsa", "P-256"):
            signature = self.write("kinds.sig", self.sign(keys / name))
            guarded = self.private("guarded", openssl("pkcs8", "-topk8", "-in", keys / name, "-passout", f"pass:{PASSWORD}"))
            der = self.write("crt.der", openssl("x509", "-in", keys / f"{name}.crt", "-outform", "DER"))
            for key, *more in ([keys / f"{name}.pub"], [keys / name], [keys / f"{name}.crt"], [der], [guarded, "--password-file", secret]):
                self.assertGood(self.check(key, signature, *more))
                self.assertBad(self.check(key, signature, *more, what=b"other"))
                self.assertBad(self.check(key, signature, *more, digest="sha1"))
            self.assertEqual(self.sign(guarded, "--password-file", secret) if name == "rsa" else 1, signature.read_bytes() if name == "rsa" else 1)

    def test_OtherKeysDoNotFit(self):
        signature = self.write("other.sig", self.sign(keys / "P-256"))
        self.assertBad(self.check(keys / "P-384.pub", signature))
        self.assertBad(self.check(keys / "rsa.pub", signature), "it has ", )
        another = self.private("another", openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"))
        self.assertBad(self.check(another, signature))
        self.assertBad(self.check(keys / "P-256.pub", self.sign(keys / "rsa")))

    def test_DamagedSignaturesAreBad(self):
        for name in ("rsa", "P-256", "P-521"):
            whole = self.sign(keys / name)
            hint = "the key's signatures have 256" if name == "rsa" else ""
            for length in sorted({0, 1, 2, 5, len(whole) // 2, len(whole) - 1}):
                self.assertBad(self.check(keys / f"{name}.pub", whole[:length]), hint)
            for more in (b"\0", b"\n", b"0" * 100):
                self.assertBad(self.check(keys / f"{name}.pub", whole + more), hint)
            for at in sorted(random.Random(1).sample(range(len(whole)), 12)):
                changed = bytearray(whole)
                changed[at] ^= 1
                self.assertBad(self.check(keys / f"{name}.pub", bytes(changed)))
            for garbage in (b"\0" * len(whole), b"\xff" * len(whole), b"\x30" * len(whole)):
                self.assertBad(self.check(keys / f"{name}.pub", garbage))
            self.assertBad(self.check(keys / f"{name}.pub", os.urandom(len(whole) + 1)), hint)

    def test_ForgedNumbersAreBad(self):
        # r or s of nothing, of the order and of more, negative, and in BER that is not DER.
        order = 0xFFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551

        def number(value):
            body = value.to_bytes((value.bit_length() + 8) // 8, "big", signed=True)
            return b"\x02" + bytes([len(body)]) + body

        def pair(r, s):
            return b"\x30" + bytes([len(number(r) + number(s))]) + number(r) + number(s)

        for r, s in ((0, 0), (0, 1), (1, 0), (1, 1), (order, order), (order, 1), (1, order), (order + 1, 1), (-1, -1), (1 << 300, 1 << 300)):
            self.assertBad(self.check(keys / "P-256.pub", pair(r, s)))
        good = self.sign(keys / "P-256")
        self.assertGood(self.check(keys / "P-256.pub", good))
        for changed in (b"\x30\x81" + good[1:], b"\x30\x80" + good[2:] + b"\0\0", b"\x30" + bytes([good[1] + 2]) + good[2:] + b"\x05\0",
                        good[:2] + b"\x02" + bytes([good[3] + 1]) + b"\0" + good[4:]):  # fmt: skip
            self.assertBad(self.check(keys / "P-256.pub", changed))

    def test_RawSignaturesComeWithAHint(self):
        for name in NEAR_CURVES:
            der = self.sign(keys / name)
            raw = self.assertDone(run("signature", "convert", "--curve", name, "--to", "raw", stdin=der)).out
            result = self.check(keys / f"{name}.pub", raw)
            self.assertBad(result, "'cry signature convert --to der' makes DER of one")
            answer = self.check(keys / f"{name}.pub", raw, "--json")
            self.assertEqual((answer.code, answer.json()["verdict"]), (1, "bad"))
            self.assertIn("the length of a raw signature", answer.json()["hint"])

    def test_TextFormsAreTaken(self):
        for name in ("rsa", "P-256"):
            raw = self.sign(keys / name)
            digits, text = raw.hex(), base64.b64encode(raw).decode()
            public = keys / f"{name}.pub"
            folded = "\r\n".join(text[at : at + 64] for at in range(0, len(text), 64)) + "\r\n"
            for option, content in [("--hex", digits), ("--hex", digits.upper() + "\n"), ("--hex", " ".join(digits) + "\t\r\n"),
                                    ("--base64", text), ("--base64", folded), ("--base64", "\n\n " + text + " \n")]:  # fmt: skip
                self.assertGood(self.check(public, content.encode(), option))
                self.assertBad(self.check(public, content.encode(), option, what=b"other"))
            self.assertEqual(self.check(public, content.encode()).code, 1)
            for option, content in [("--hex", digits + "0"), ("--hex", digits + "zz"), ("--hex", "0x" + digits), ("--hex", digits + "\0\0"),
                                    ("--hex", ":".join(re.findall("..", digits))), ("--hex", raw)]:  # fmt: skip
                path = self.write("no.hex", content)
                self.assertInputError(self.check(public, path, option), f"{path}: is not hexadecimal text")
            for content in (text[:-1] + "!", text + "=", "=" + text, text[:9] + "-_" + text[11:], text + "\0", raw):
                path = self.write("no.base64", content)
                self.assertInputError(self.check(public, path, "--base64"), f"{path}: is not base 64")
            for option in ("--hex", "--base64"):
                self.assertBad(self.check(public, b"", option), "it has 0 bytes" if name == "rsa" else "")

    def test_MakeWritesTheForms(self):
        expected = openssl("dgst", "-sha256", "-sign", keys / "rsa", data)
        self.assertEqual(self.sign(keys / "rsa"), expected)
        self.assertEqual(self.sign(keys / "rsa", "--hex"), expected.hex().encode() + b"\n")
        self.assertEqual(self.sign(keys / "rsa", "--base64"), base64.b64encode(expected) + b"\n")
        for arguments, member in (([], "hex"), (["--hex"], "hex"), (["--base64"], "base64")):
            answer = self.assertDone(run("signature", "make", "--json", "--key", keys / "rsa", *arguments, data)).json()
            self.assertEqual((answer["format"], answer["file"], answer["algorithm"]), (1, str(data), "CRY_HASH_ALGORITHM_SHA2_256"))
            text = expected.hex() if member == "hex" else base64.b64encode(expected).decode()
            self.assertEqual(answer["signature"], {"length": 256, member: text})
        folder = self.folder()
        for option, content in (([], expected), (["--hex"], expected.hex().encode() + b"\n"), (["--base64"], base64.b64encode(expected) + b"\n")):
            path = folder / f"out{len(option)}{option}"
            answer = self.assertDone(run("signature", "make", "--json", "--key", keys / "rsa", *option, "--out", path, data))
            self.assertEqual((path.read_bytes(), answer.json()["signature"]["length"]), (content, 256))

    def test_FilesAndStandardInputAreSigned(self):
        expected = self.sign(keys / "rsa")
        for arguments, stdin in (([data], b""), (["-"], DATA), ([], DATA)):
            self.assertEqual(self.assertDone(run("signature", "make", "--key", keys / "rsa", *arguments, stdin=stdin)).out, expected)
        signature = self.write("input.sig", expected)
        for arguments, stdin in (([data], b""), (["-"], DATA), ([], DATA)):
            checked = run("signature", "check", "--key", keys / "rsa.pub", "--signature", signature, *arguments, stdin=stdin)
            self.assertGood(checked)
            self.assertIn("standard input" if stdin else str(data), checked.text)
        private = (keys / "rsa").read_bytes()
        self.assertEqual(run("signature", "make", "--key", "-", data, stdin=private).out, expected)
        self.assertGood(run("signature", "check", "--key", keys / "rsa.pub", "--signature", "-", data, stdin=expected))
        self.assertGood(run("signature", "check", "--key", "-", "--signature", signature, data, stdin=private))
        empty = self.sign(keys / "rsa", what=b"")
        self.assertGood(self.check(keys / "rsa.pub", empty, what=b""))

    def test_StandardInputIsGivenOnce(self):
        twice = "only one of the inputs can be standard input"
        for arguments in (["make", "--key", "-"], ["make", "--key", "-", "-"], ["check", "--key", "-", "--signature", "x"],
                          ["check", "--key", "x", "--signature", "-"], ["check", "--key", "-", "--signature", "-", "x"],
                          ["check", "--key", "-", "--signature", "-"]):  # fmt: skip
            self.assertInputError(run("signature", *arguments, stdin=DATA), twice)

    def test_WhatCannotBeReadIsNamed(self):
        signature = self.write("read.sig", self.sign(keys / "rsa"))
        public = keys / "rsa.pub"
        for key, path, file in (("/nowhere", signature, data), (public, "/nowhere", data), (public, signature, "/nowhere")):
            self.assertInputError(run("signature", "check", "--key", key, "--signature", path, file), "/nowhere: No such file or directory")
        for key, path, file in ((scratch, signature, data), (public, scratch, data), (public, signature, scratch)):
            self.assertInputError(run("signature", "check", "--key", key, "--signature", path, file), f"{scratch}: Is a directory")
        self.assertInputError(run("signature", "make", "--key", keys / "rsa", "/nowhere"), "/nowhere: No such file or directory")
        self.assertInputError(run("signature", "make", "--key", public, data), f"{public}: holds no private key, only 'PUBLIC KEY'")
        self.assertInputError(run("signature", "make", "--key", keys / "rsa.crt", data), "", "holds no private key, only 'CERTIFICATE'")
        self.assertInputError(run("signature", "make", data), "--key is required")
        self.assertInputError(run("signature", "check", "--key", public, data), "--signature is required")
        self.assertInputError(run("signature", "make", "--key", keys / "rsa", "--algorithm", "sha-256", data), "--algorithm: 'sha-256' is unknown")
        endless = limited(["signature", "check", "--key", public, "--signature", "/dev/zero", data], 512)
        self.assertInputError(endless, "/dev/zero: is larger than 64 MiB")

    def test_JsonTellsTheVerdict(self):
        signature = self.write("json.sig", self.sign(keys / "P-256"))
        answer = self.assertDone(run("signature", "check", "--json", "--key", keys / "P-256.crt", "--signature", signature, data)).json()
        self.assertEqual(answer, {"format": 1, "file": str(data), "algorithm": "CRY_HASH_ALGORITHM_SHA2_256",
                                  "key": "EC prime256v1, 256 bits", "verdict": "good"})  # fmt: skip
        answer = run("signature", "check", "--json", "--key", keys / "P-256.crt", "--signature", signature, "--algorithm", "sha3-512", data)
        self.assertEqual((answer.code, answer.json()["verdict"], answer.json()["algorithm"]), (1, "bad", "CRY_HASH_ALGORITHM_SHA3_512"))

    def test_KeysThatCannotSignAreRefused(self):
        made = {name: openssl("genpkey", "-algorithm", name) for name in ("ED25519", "ED448", "X25519", "X448")}
        for curve in ("SM2", "Oakley-EC2N-3", "Oakley-EC2N-4"):
            made[curve] = openssl("genpkey", "-algorithm", "EC", "-pkeyopt", f"ec_paramgen_curve:{curve}")
        made["DH"] = openssl("genpkey", "-algorithm", "DH", "-pkeyopt", "group:ffdhe2048")
        made["restricted"] = openssl("genpkey", "-algorithm", "RSA-PSS", "-pkeyopt", "rsa_keygen_bits:1024", "-pkeyopt", "rsa_pss_keygen_md:sha1",
                                     "-pkeyopt", "rsa_pss_keygen_mgf1_md:sha1", "-pkeyopt", "rsa_pss_keygen_saltlen:20")  # fmt: skip
        signature = self.write("short.sig", self.sign(keys / "P-256"))
        for name, content in made.items():
            path = self.private(f"no-{name}", content)
            public = self.write(f"no-{name}.pub", openssl("pkey", "-in", path, "-pubout"))
            for digest in ("md5", "sha256", "sha512"):
                with self.subTest(name=name, digest=digest):
                    result = run("signature", "make", "--key", path, "--algorithm", digest, data)
                    self.assertInputError(result, f"{path}: OpenSSL cannot sign with this key (", " bits) and this digest")
                    checked = self.check(public, signature, digest=digest)
                    if checked.code == 2:
                        self.assertInputError(checked, f"{public}: OpenSSL cannot verify with this key (")
                    else:
                        self.assertBad(checked)

    def test_KeysTooShortForTheDigestAreRefused(self):
        path = self.private("512", openssl("genrsa", "512"))
        for digest, possible in (("sha512", False), ("sha384", False), ("sha3-512", False), ("sha256", True), ("md5", True)):
            if possible:
                self.assertGood(self.check(path, self.sign(path, digest=digest), digest=digest))
            else:
                result = run("signature", "make", "--key", path, "--algorithm", digest, data)
                self.assertInputError(result, f"{path}: OpenSSL cannot sign with this key (RSA, 512 bits) and this digest (")
                self.assertBad(self.check(path, bytes(64), digest=digest))

    def test_KeysThatCannotSignOneThingAreRefused(self):
        # With a generator of 1 a DSA signature is s = (digest + x) / k, and x is the negative digest of just this data: s is 0, always.
        text = openssl("dsaparam", "-text", "-noout", "1024").decode()
        p, q = (int(re.sub(r"[\s:]", "", re.search(rf"{name}:\s*\n((?:\s+[0-9a-f:]+\n)+)", text)[1]), 16) for name in "PQ")

        def number(value):
            body = value.to_bytes(value.bit_length() // 8 + 1, "big")
            return b"\x02" + (bytes([len(body)]) if len(body) < 128 else b"\x81" + bytes([len(body)])) + body

        x = -int.from_bytes(hashlib.sha1(DATA).digest(), "big") % q
        body = b"".join(map(number, (0, p, q, 1, 1, x)))
        path = self.private("zero.der", b"\x30\x82" + len(body).to_bytes(2, "big") + body)
        self.assertEqual(run("key", "info", path).code, 1)
        self.assertEqual(run("signature", "make", "--key", path, "--algorithm", "sha1", stdin=b"other").code, 0)
        result = run("signature", "make", "--key", path, "--algorithm", "sha1", stdin=DATA)
        self.assertInputError(result, f"{path}: ")

    def test_ManyRandomEcSignaturesAreGood(self):
        # Numbers with leading zero bytes, or a high first bit, come once in a while.
        lengths = set()
        for round in range(60):
            what = b"%d" % round
            signature = self.sign(keys / "P-256", what=what)
            lengths.add(len(signature))
            self.assertGood(self.check(keys / "P-256.pub", signature, what=what))
        self.assertTrue({70, 71, 72} <= lengths, lengths)


class Convert(KeysTest):
    @staticmethod
    def der(r, s):
        def number(value):
            body = value.to_bytes(value.bit_length() // 8 + 1, "big")
            return b"\x02" + bytes([len(body)]) + body

        body = number(r) + number(s)
        return b"\x30" + (b"\x81" if len(body) > 127 else b"") + bytes([len(body)]) + body

    def convert(self, curve, to, content, *more):
        return run("signature", "convert", "--curve", curve, "--to", to, *more, stdin=content)

    def test_NumbersAreWrittenAsWideAsTheCurve(self):
        source = random.Random(2)
        for curve, width in WIDTHS.items():
            top = 1 << 8 * width
            numbers = [1, 127, 128, 255, 256, top - 1, top // 2, top // 2 - 1, top >> 8, (top >> 8) - 1]
            numbers += [source.getrandbits(source.randrange(1, 8 * width + 1)) for _ in range(30)]
            for r, s in zip(numbers, numbers[1:] + numbers[:1]):
                der, raw = self.der(r, s), r.to_bytes(width, "big") + s.to_bytes(width, "big")
                self.assertEqual(self.assertDone(self.convert(curve, "raw", der)).out, raw)
                self.assertEqual(self.assertDone(self.convert(curve, "der", raw)).out, der)

    def test_RealSignaturesGoRound(self):
        for curve in WIDTHS:
            for round in range(15):
                signature = openssl("dgst", "-sha256", "-sign", keys / curve, data)
                raw = self.assertDone(self.convert(curve, "raw", signature)).out
                self.assertEqual(len(raw), 2 * WIDTHS[curve])
                back = self.assertDone(self.convert(curve, "der", raw)).out
                self.assertEqual(back, signature)
            self.assertTrue(openssl_agrees(keys / f"{curve}.pub", "sha256", self.write("back.sig", back), data))

    def test_FormsAndFiles(self):
        signature = self.write("convert.sig", self.der(1 << 255, 3))
        raw = (1 << 255).to_bytes(32, "big") + (3).to_bytes(32, "big")
        for curve in ("P-256", "p-256", "prime256v1", "PRIME256V1", "CRY_PKEY_EC_NAMED_CURVE_PRIME256V1"):
            self.assertEqual(run("signature", "convert", "--curve", curve, "--to", "raw", signature).out, raw)
        self.assertEqual(self.convert("P-256", "raw", signature.read_bytes(), "--hex").out, raw.hex().encode() + b"\n")
        self.assertEqual(self.convert("P-256", "raw", signature.read_bytes(), "--base64", "-").out, base64.b64encode(raw) + b"\n")
        answer = self.convert("P-256", "raw", signature.read_bytes(), "--json").json()
        self.assertEqual(answer, {"format": 1, "curve": "prime256v1", "form": "raw", "signature": {"length": 64, "hex": raw.hex()}})
        path = self.folder() / "out"
        self.assertDone(self.convert("P-256", "raw", signature.read_bytes(), "--out", path))
        self.assertEqual(path.read_bytes(), raw)

    def test_WrongLengthsAreNeverGuessed(self):
        for curve, width in WIDTHS.items():
            for length in (0, 1, 2 * width - 1, 2 * width + 1, 4 * width, width):
                expected = f"standard input: has {length} byte{'' if length == 1 else 's'}; a raw signature on this curve has {2 * width}\n"
                self.assertInputError(self.convert(curve, "der", b"\1" * length), expected)
            for other in WIDTHS.values():
                if other != width:
                    self.assertEqual(self.convert(curve, "der", b"\1" * 2 * other).code, 2)
            der = self.der(1 << (8 * width - 1), 5)
            for smaller, room in WIDTHS.items():
                if room < width:
                    expected = f"standard input: is no signature in DER with numbers of at most {room} bytes"
                    self.assertInputError(self.convert(smaller, "raw", der), expected)
            # A number that is one bit too long.
            self.assertInputError(self.convert(curve, "raw", self.der(1 << 8 * width, 1)), "standard input: is no signature in DER")
            self.assertInputError(self.convert(curve, "raw", self.der(1, 1 << 8 * width)), "standard input: is no signature in DER")

    def test_TrailingBytesAreNoticed(self):
        der = self.der(1 << 254, 1 << 253)
        self.assertInputError(self.convert("P-256", "raw", der + b"\n"), "standard input: 1 byte too many behind the signature")
        self.assertInputError(self.convert("P-256", "raw", der + bytes(100)), "standard input: 100 bytes too many behind the signature")
        self.assertInputError(self.convert("P-256", "raw", der * 2), f"standard input: {len(der)} bytes too many")
        inside = b"\x30" + bytes([der[1] + 2]) + der[2:] + b"\x05\0"
        self.assertInputError(self.convert("P-256", "raw", inside), "standard input: is no signature in DER")

    def test_WhatIsNotDerIsRefused(self):
        der = self.der(1 << 254, 1 << 253)
        for content in (b"", b"\x30", b"\x30\0", b"\x31\0", b"text", der[:-1], der[1:], der.hex().encode(), os.urandom(64).replace(b"\x30", b"1"),
                        b"\x30\x84\xff\xff\xff\xff", b"\x30\x80\x02\x01\x01\x02\x01\x01\0\0", b"\x30\x80", b"\x30\x03\x02\x01\x01",
                        b"\x30\x06\x02\x01\xff\x02\x01\x01", b"\x30\x06\x02\x01\x01\x02\x01\x81",
                        b"\x30\x07\x02\x02\0\x01\x02\x01\x01", b"\x30\x04\x02\0\x02\0", b"\x30\x09" + b"\x02\x01\x01" * 3,
                        b"\x30\x06\x04\x01\x01\x02\x01\x01", b"\x30\x88" + b"\xff" * 8 + bytes(10), b"\x30\x7f" + bytes(3)):  # fmt: skip
            with self.subTest(content):
                self.assertInputError(self.convert("P-256", "raw", content), "standard input: ")

    def test_LengthsThatAreNotTheShortestAreRefused(self):
        # 'cry signature check' calls such a signature bad, as OpenSSL does.
        self.assertInputError(self.convert("P-256", "raw", b"\x30\x81\x06\x02\x01\x01\x02\x01\x01"), "standard input: is BER, not DER")

    def test_OtherCurvesAreRefused(self):
        for curve in ("P-224", "secp256k1", "brainpoolP256r1", "B-163", "SM2"):
            expected = f"--curve: signatures on {curve} are not converted; those on P-256, P-384 and P-521 are"
            self.assertInputError(self.convert(curve, "raw", self.der(1, 1)), expected)
        self.assertInputError(self.convert("P-257", "raw", self.der(1, 1)), "--curve: 'P-257' is no curve; 'cry key curves' lists them")
        self.assertInputError(self.convert("", "raw", self.der(1, 1)), "--curve: '' is no curve")
        for to in ("", "DER", "pem", "rawder"):
            self.assertInputError(self.convert("P-256", to, self.der(1, 1)), "--to: ")
        self.assertInputError(run("signature", "convert", "--to", "raw"), "--curve is required")
        self.assertInputError(run("signature", "convert", "--curve", "P-256"), "--to is required")
        self.assertInputError(run("signature", "convert", "--curve", "P-256", "--to", "raw", "/nowhere"), "/nowhere: No such file or directory")
        self.assertInputError(run("signature", "convert", "--curve", "P-256", "--to", "raw", "/dev/null"), "/dev/null: is no signature in DER")


class Output(KeysTest):
    """Files that --out makes."""

    def makers(self):
        """Arguments that make a result, and whether it is secret."""
        return [
            (["random", "100"], True),
            (["random", "100", "--base64"], True),
            (["uuid", "--count", "3"], False),
            (["uuid", "--json"], False),
            (["hmac", "--key-hex", "00", data], False),
            (["hmac", "--key-hex", "00", data, "--json"], False),
            (["key", "generate", "ec", "P-256"], True),
            (["key", "generate", "ec", "P-256", "--json"], True),
            (["key", "public", keys / "rsa"], False),
            (["signature", "make", "--key", keys / "P-256", data], False),
            (["signature", "convert", "--curve", "P-256", "--to", "raw", self.write("a.der", Convert.der(5, 7))], False),
        ]

    def test_ModesAreThoseOfTheUmaskOrTheOwnersOnly(self):
        for mask in (0o000, 0o022, 0o027, 0o077, 0o177):
            for arguments, isSecret in self.makers():
                for existing in (None, 0o644, 0o666, 0o600, 0o400, 0o000):
                    if existing == 0 and os.geteuid():
                        continue
                    folder = self.folder()
                    path = folder / "out"
                    if existing is not None:
                        path.write_text("old")
                        path.chmod(existing)
                    with self.subTest(arguments=arguments, mask=oct(mask), existing=existing):
                        result = run(*arguments, "--out", path, *(["--force"] if existing is not None else []), umask=mask)
                        self.assertEqual((result.code, result.message), (0, ""))
                        self.assertEqual(oct(mode_of(path)), oct(0o600 if isSecret else 0o666 & ~mask))
                        self.assertNotEqual(path.read_bytes(), b"old")
                        self.assertEqual(self.taken(folder), ["out"])
                    if mask != 0o022:
                        break  # the mode of what was there matters no more with another umask

    def test_ResultIsThatOfStandardOutput(self):
        for arguments, isSecret in self.makers():
            if not isSecret and arguments[0] != "uuid" and arguments[:2] != ["signature", "make"]:
                path = self.folder() / "out"
                self.assertEqual(self.assertDone(run(*arguments, "--out", path)).out, b"")
                self.assertEqual(path.read_bytes(), run(*arguments).out)
                self.assertEqual(run(*arguments, "--out", "-").out, path.read_bytes())

    def assertRefused(self, path, folder, *more):
        before = {name: os.lstat(folder / name) for name in self.taken(folder)}
        for arguments, _ in self.makers():
            result = run(*arguments, "--out", path, *more)
            self.assertInputError(result, f"{path}: is there already and was not changed; --force puts the new one in its place")
        after = {name: os.lstat(folder / name) for name in self.taken(folder)}
        # Only the time at which a link was read may differ.
        self.assertEqual({name: each[:7] + each[8:] for name, each in before.items()}, {name: each[:7] + each[8:] for name, each in after.items()})

    def test_WhatIsThereIsKeptWithoutForce(self):
        for content in (b"", b"old\n", os.urandom(10000)):
            folder = self.folder()
            path = folder / "out"
            path.write_bytes(content)
            path.chmod(0o640)
            self.assertRefused(path, folder)
            self.assertEqual(path.read_bytes(), content)

    def test_LinksAreKeptWithoutForce(self):
        folder = self.folder()
        (folder / "target").write_text("old")
        (folder / "good").symlink_to("target")
        (folder / "dangling").symlink_to("nowhere")
        (folder / "loop").symlink_to("loop")
        for name in ("good", "dangling", "loop"):
            self.assertRefused(folder / name, folder)
        self.assertEqual((folder / "target").read_text(), "old")

    def test_NothingIsReadOrMadeWhenAFileIsInTheWay(self):
        folder = self.folder()
        path = self.write("in-the-way", "old")
        began = time.monotonic()
        self.assertInputError(run("key", "generate", "rsa", "16384", "--out", path), f"{path}: is there already")
        self.assertLess(time.monotonic() - began, 10)
        self.assertInputError(run("key", "public", "/nowhere", "--out", path), f"{path}: is there already")
        self.assertEqual(self.taken(folder), [])

    def test_ForceReplacesTheWhole(self):
        for arguments, _ in self.makers():
            for content in (b"", b"x" * 100000):
                folder = self.folder()
                path = folder / "out"
                path.write_bytes(content)
                number = path.stat().st_ino
                other = folder / "other"
                os.link(path, other)
                result = run(*arguments, "--out", path, "--force")
                self.assertEqual((result.code, result.message), (0, ""))
                self.assertNotIn(b"xxx", path.read_bytes())
                self.assertLess(path.stat().st_size, 1000)
                # Another name of the old file still has the old content: it was never written into.
                self.assertEqual((other.stat().st_ino, other.read_bytes()), (number, content))
                self.assertEqual(self.taken(folder), ["other", "out"])
            path = self.folder() / "new"
            self.assertEqual(run(*arguments, "--out", path, "--force").code, 0)
            self.assertGreater(path.stat().st_size, 10)

    def test_LinksStayLinksWithForce(self):
        for arguments, isSecret in self.makers():
            folder = self.folder()
            (folder / "below").mkdir()
            target = folder / "below" / "target"
            target.write_text("old")
            target.chmod(0o666)
            (folder / "first").symlink_to("second")
            (folder / "second").symlink_to(Path("below") / "target")
            self.assertEqual(run(*arguments, "--out", folder / "first", "--force", umask=0o022).code, 0)
            self.assertEqual((os.readlink(folder / "first"), os.readlink(folder / "second")), ("second", "below/target"))
            self.assertNotEqual(target.read_bytes(), b"old")
            self.assertEqual(mode_of(target), 0o600 if isSecret else 0o644)
            self.assertEqual((self.taken(folder), self.taken(folder / "below")), (["below", "first", "second"], ["target"]))

    def test_LinkThatLeadsNowhereStaysALinkWithForce(self):
        folder = self.folder()
        (folder / "dangling").symlink_to("target")
        run("random", "100", "--out", folder / "dangling", "--force")
        self.assertTrue((folder / "dangling").is_symlink())

    def test_EmptyNameIsNotStandardOutput(self):
        # An unset variable of a shell must not put a private key on the screen.
        result = run("key", "generate", "ec", "P-256", "--out", "")
        self.assertNotIn(b"PRIVATE KEY", result.out)
        self.assertEqual(result.code, 2)

    def test_DirectoriesAreRefused(self):
        for force in ([], ["--force"]):
            folder = self.folder()
            (folder / "link").symlink_to(".")
            for arguments, _ in self.makers():
                for path in (folder, folder / "link", f"{folder}/"):
                    self.assertInputError(run(*arguments, "--out", path, *force), f"{path}: Is a directory")
                for path in (folder / "missing" / "out", f"{folder}/missing/"):
                    self.assertEqual(run(*arguments, "--out", path, *force).code, 2)
                self.assertInputError(run(*arguments, "--out", folder / "missing" / "out", *force), "", "out: No such file or directory")
                self.assertInputError(run(*arguments, "--out", data / "out", *force), "", "out: Not a directory")
                self.assertInputError(run(*arguments, "--out", folder / ("n" * 256), *force), "", "File name too long")
            self.assertEqual(self.taken(folder), ["link"])

    def test_LongNamesStillWork(self):
        # There is no room for more characters in the name, as one beside it needs.
        for arguments, _ in self.makers()[:3]:
            folder = self.folder()
            path = folder / ("n" * 255)
            self.assertEqual(run(*arguments, "--out", path).code, 0)
            result = run(*arguments, "--out", path, "--force")
            self.assertIn(result.code, (0, 2))
            self.assertEqual(self.taken(folder), [path.name])

    def test_NamesAreTakenAsTheyAre(self):
        folder = self.folder()
        for name in (b"with blank", b"\x1b[31m", b"line\nend", b"\xff\xfe", b"%s%n", b"[a,b]", b"XXXXXX", "ü".encode(), b"--", b"-x"):
            path = os.fsdecode(bytes(folder) + b"/" + name)
            self.assertDone(run("key", "public", keys / "rsa", "--out", path))
            self.assertTrue(os.path.exists(path), name)
            refused = run("key", "public", keys / "rsa", "--out", path)
            self.assertEqual(refused.code, 2)
            self.assertHarmless(refused.err)
        self.assertDone(run("key", "public", keys / "rsa", "--out=relative", cwd=folder))
        self.assertTrue((folder / "relative").exists())

    def test_DevicesStayDevices(self):
        null = self.folder() / "null"
        if os.geteuid() == 0:
            try:
                os.mknod(null, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
                null.write_bytes(b"")
            except OSError:
                self.skipTest("no devices here")
        else:
            null = Path("/dev/null")
        before = os.lstat(null)
        for arguments, _ in self.makers():
            for force in ([], ["--force"]):
                result = run(*arguments, "--out", null, *force)
                self.assertEqual((result.code, result.message), (0, ""))
                after = os.lstat(null)
                self.assertEqual((after.st_mode, after.st_ino, after.st_rdev), (before.st_mode, before.st_ino, before.st_rdev))

    def test_PipesAreWrittenTo(self):
        path = self.folder() / "pipe"
        os.mkfifo(path, 0o600)
        for force in ([], ["--force"]):
            received = []
            reader = threading.Thread(target=lambda: received.append(path.read_bytes()))
            reader.start()
            self.assertDone(run("key", "public", keys / "rsa", "--out", path, *force))
            reader.join()
            self.assertEqual(received, [(keys / "rsa.pub").read_bytes()])
            self.assertTrue(stat.S_ISFIFO(path.stat().st_mode))

    def test_OnlyOneOfManyMakesTheFile(self):
        path = self.folder() / "out"
        for _ in range(3):
            racing = [subprocess.Popen([TOOL, "random", "100000", "--out", path], stderr=subprocess.PIPE) for _ in range(6)]
            said = [process.communicate()[1] for process in racing]
            self.assertEqual(sorted(process.returncode for process in racing), [0, 2, 2, 2, 2, 2])
            for line in filter(None, said):
                self.assertEqual(line.decode(), f"cry: {path}: is there already and was not changed; --force puts the new one in its place\n")
            self.assertEqual((path.stat().st_size, self.taken(path.parent)), (100000, ["out"]))
            path.unlink()

    def test_FolderWithoutPermissionIsSaid(self):
        if os.geteuid() == 0:
            self.skipTest("root may write everywhere")
        folder = self.folder()
        (folder / "old").write_text("old")
        folder.chmod(0o500)
        for name, force in (("new", []), ("new", ["--force"]), ("old", ["--force"])):
            self.assertInputError(run("random", "10", "--out", folder / name, *force), f"{folder / name}: Permission denied")
        self.assertEqual((folder / "old").read_text(), "old")
        folder.chmod(0o700)

    def assertNothingChanges(self, folder, problem, **how):
        """With no room in a folder, old files stay and new ones do not come."""
        (folder / "old").write_bytes(b"old content")
        for name, force in (("new", []), ("new", ["--force"]), ("old", ["--force"])):
            path = folder / name
            for form in ([], ["--hex"]):
                self.assertInputError(run("random", "5000000", *form, "--out", path, *force, **how), f"{path}: {problem}")
        self.assertEqual((self.taken(folder), (folder / "old").read_bytes()), (["old"], b"old content"))

    def test_FullDiskChangesNothing(self):
        folder = self.folder()
        if os.geteuid() or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "none", folder], stderr=subprocess.DEVNULL).returncode:
            self.skipTest("a small file system cannot be mounted")
        try:
            self.assertNothingChanges(folder, "No space left on device")
            with contextlib.suppress(OSError), open(folder / "filler", "wb") as filler:
                while filler.write(bytes(4096)):
                    filler.flush()
            (folder / "filled").write_bytes(b"")
            before = self.taken(folder)
            for arguments, _ in self.makers():
                for name, force in (("new", []), ("new", ["--force"]), ("old", ["--force"]), ("filled", ["--force"])):
                    self.assertInputError(run(*arguments, "--out", folder / name, *force), f"{folder / name}: No space left on device")
            self.assertEqual((self.taken(folder), (folder / "old").read_bytes()), (before, b"old content"))
        finally:
            subprocess.run(["umount", folder], check=True)

    def test_LimitedFilesChangeNothing(self):
        # Python ignores the signal already, and so does the tool then.
        limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (MIB, MIB))  # noqa: E731
        self.assertNothingChanges(self.folder(), "File too large", preexec_fn=limit, restore_signals=False)

    def test_FullDeviceIsNoticed(self):
        for arguments, _ in self.makers():
            self.assertInputError(run(*arguments, "--out", "/dev/full"), "/dev/full: No space left on device")

    def test_KilledAtAnyMoment(self):
        """A file is the old one or the new one, whole; without --force there is nothing left but the whole."""
        folder = self.folder()
        path, size, source = folder / "out", 50000000, random.Random(3)
        old = b"old content\n" * 100
        try:
            os.close(os.open(folder, os.O_TMPFILE | os.O_WRONLY))
            nameless = True
        except OSError:
            nameless = False
        usual = 60
        for _ in range(3):
            began = time.monotonic()
            run("random", str(size), "--out", path, "--force")
            usual = min(usual, time.monotonic() - began)
        seen = {"killed": 0, "old": 0, "none": 0, "new": 0, "left": 0}
        for round in range(40):
            force = round % 2 == 0
            path.unlink(missing_ok=True)
            if force:
                path.write_bytes(old)
            process = subprocess.Popen([TOOL, "random", str(size), "--out", path, *(["--force"] if force else [])], stderr=subprocess.DEVNULL)
            time.sleep(source.uniform(0, usual))
            process.kill()
            seen["killed"] += process.wait() == -signal.SIGKILL
            others = [name for name in self.taken(folder) if name != "out"]
            for name in others:
                self.assertTrue(force or not nameless, name)
                self.assertRegex(name, r"\A\.new-[0-9a-f]{16}\Z")
                self.assertEqual(mode_of(folder / name), 0o600)
                self.assertLessEqual((folder / name).stat().st_size, size)
                (folder / name).unlink()
            self.assertLessEqual(len(others), 1)
            seen["left"] += len(others)
            if not path.exists():
                self.assertFalse(force)
                seen["none"] += 1
            elif path.stat().st_size == len(old):
                self.assertTrue(force)
                self.assertEqual(path.read_bytes(), old)
                seen["old"] += 1
            else:
                self.assertEqual((path.stat().st_size, mode_of(path)), (size, 0o600))
                seen["new"] += 1
        print(f"killed {seen['killed']} of 40: {seen} (one took {usual:.2f} s)", file=sys.stderr)
        self.assertGreater(seen["killed"], 1)
        self.assertGreater(seen["old"] + seen["none"], 1)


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
        self.assertEqual(os.read(reader, 10), b"rest")  # what is behind the line is left alone
        os.close(reader)

    def test_DataMayFollowThePassword(self):
        made = run("signature", "make", "--key", self.guarded["rsa"], "--password-fd", "0", stdin=PASSWORD.encode() + b"\n" + DATA)
        self.assertEqual(self.assertDone(made).out, self.sign(keys / "rsa"))

    def test_PlainKeysNeedNone(self):
        expected = (keys / "P-256.pub").read_bytes()
        for arguments in (["--password-file", "/nowhere"], ["--password-fd", "99"]):
            self.assertEqual(self.assertDone(run("key", "public", keys / "P-256", *arguments)).out, expected)

    def test_WithoutATerminalTheOptionsAreNamed(self):
        for path in self.all:
            for arguments in (["key", "public", path], ["key", "info", path], ["signature", "make", "--key", path, data]):
                result = run(*arguments, start_new_session=True)
                expected = f"{path}: is protected by a password, and there is no terminal to ask for it"
                self.assertInputError(result, expected, "--password-file", "--password-fd")

    def test_PromptDoesNotShowWhatIsTyped(self):
        for path in self.all:
            with AtTerminal("key", "info", path) as terminal:
                self.assertTrue(terminal.read(b"Password for " + bytes(path) + b": "))
                self.assertFalse(terminal.echoes())
                terminal.type(PASSWORD.encode() + b"\n")
                self.assertEqual(terminal.end(), 0, terminal.shown)
                self.assertNotIn(PASSWORD.encode(), terminal.shown)
                self.assertIn(b"protected by a password", terminal.shown)
                self.assertEqual(terminal.shown.count(b"Password for"), 1)
                self.assertTrue(terminal.echoes() and terminal.signals())

    def test_PromptIsForStandardStreamsThatAreNoTerminalToo(self):
        # A session with a terminal, and other streams than that.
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
        return f"cry: warning: {path}: others than its owner can use {what} in it (its mode is {mode:04o}); 'chmod 600' ends that\n"

    def test_PrivateKeysThatOthersCanUse(self):
        guarded = openssl("pkcs8", "-topk8", "-in", keys / "rsa", "-passout", f"pass:{PASSWORD}")
        for content, more in (((keys / "rsa").read_bytes(), []), ((keys / "P-256").read_bytes(), []), (guarded, ["--password-file", secret]),
                              (openssl("pkcs8", "-topk8", "-nocrypt", "-in", keys / "rsa", "-outform", "DER"), [])):  # fmt: skip
            path = self.write("open.key", content)
            for mode, warned in ((0o644, 1), (0o640, 1), (0o604, 1), (0o620, 1), (0o666, 1), (0o600, 0), (0o400, 0), (0o700, 0), (0o711, 0)):
                path.chmod(mode)
                expected = self.warning(path, "the private key", mode) if warned else ""
                for arguments in (["key", "info", path], ["key", "public", path], ["signature", "make", "--key", path, "--hex", data]):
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
    """What is in a file with a key, beside it, or in its place."""

    def refuses(self, content, *said, line=None, commands=("info", "public")):
        path = self.private("refused", content)
        place = f":{line}: " if line else ": "
        for command in commands:
            self.assertInputError(run("key", command, path), f"{path}{place}", *said)
            self.assertInputError(run("key", command, "-", stdin=path.read_bytes()), f"standard input{place}", *said)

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
                # To use such a key for a signature must not end in a crash, and never gives a good one that is none.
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
        # The first is a number like any other, but not that of the public key.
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
                for at in sorted(random.Random(4).sample(range(40), 15) + random.Random(5).sample(range(len(content)), 10)):
                    changed = bytearray(content)
                    changed[at] ^= 1 << random.Random(at).randrange(8)
                    # A count of rounds that is too great would take hours.
                    if content is guarded and 10 < at < 80:
                        continue
                    path = self.private("flipped", changed)
                    result = run("key", "info", path, *more)
                    self.assertIn(result.code, (0, 1, 2))
                    self.assertEqual(bool(result.out), result.code != 2)
                    self.assertIn(run("signature", "make", "--key", path, *more, data).code, (0, 2))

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
            # A public key is taken before a certificate, and the first of each.
            path = self.private("several", (keys / "P-384.crt").read_bytes() + public + other)
            self.assertEqual(run("key", "public", path).out, public)
            path = self.private("several", certificate + (keys / "P-384.crt").read_bytes())
            self.assertEqual(run("key", "public", path).out, public)
        path = self.private("two", (keys / "rsa").read_bytes() + (keys / "P-256").read_bytes())
        self.assertEqual(run("key", "public", path).out, (keys / "rsa.pub").read_bytes())

    def test_DamagedBlocksAreRefusedWithTheirLine(self):
        for name, label in ((keys / "P-256", "PRIVATE KEY"), (keys / "P-256.pub", "PUBLIC KEY"), (keys / "rsa.crt", "CERTIFICATE")):
            lines = name.read_text().splitlines()
            for before in ([], ["text", "more text"], (keys / "P-384.crt").read_text().splitlines() if label == "PRIVATE KEY" else []):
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
            self.assertInputError(limited(["key", command, "/dev/zero"], 512), "/dev/zero: is larger than 64 MiB")
        path = scratch / "100MB"
        with open(path, "wb") as file:
            file.truncate(100 * 1000 * 1000)
        self.assertInputError(run("key", "info", path), f"{path}: is larger than 64 MiB")
        self.assertInputError(run("signature", "make", "--key", path, data), f"{path}: is larger than 64 MiB")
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
        for name in (b"\x1b[31mred", b"\x9b2J", "a\u202eb".encode(), b"a\nb", b"\xff\xfe", b"a\rb", b"[a,b]", b"with blank", b"++"):
            for arguments in (["key", "info", name], ["key", "public", name], ["signature", "make", "--key", name, data],
                              ["hmac", "--key-file", name, data],
                              ["signature", "check", "--key", keys / "rsa.pub", "--signature", name, data],
                              ["signature", "convert", "--curve", "P-256", "--to", "raw", name]):  # fmt: skip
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
        for text in (b"-----BEGIN PRIVATE KEY\n" * (MIB // 23), b"-----BEGIN PRIVATE KEY-----\n" + b"A" * MIB + b"\n-----END PRIVATE KEY-----\n",
                     b"-----BEGIN X-----\n-----END X-----\n" * (MIB // 35), b"\x30\x80" * MIB):  # fmt: skip
            path = self.private("hostile", text)
            began = time.monotonic()
            result = limited(["key", "info", path], 512)
            self.assertEqual((result.code, result.out), (2, b""))
            self.assertLess(len(result.message), 1000)
            self.assertLess(time.monotonic() - began, 20)


class Commands(KeysTest):
    ALL = [["hmac"], ["random"], ["uuid"], ["key", "generate"], ["key", "public"], ["key", "info"], ["key", "curves"], ["signature", "make"],
           ["signature", "check"], ["signature", "convert"]]  # fmt: skip

    def test_HelpTellsTheExitCodes(self):
        listed = run("--help").text
        for command in self.ALL:
            for option in ("--help", "-h"):
                result = self.assertDone(run(*command, option))
                self.assertIn(f"Usage: cry {' '.join(command)}", result.text)
                self.assertRegex(result.text, r"(?m)^Exit: 0")
                self.assertIn("--json", result.text)
            self.assertRegex(listed, rf"(?m)^  {command[0]} ")
            for line in result.text.splitlines():
                self.assertLess(len(line), 160)
        for command in ("key", "signature"):
            said = self.assertDone(run(command, "--help")).text
            for each in self.ALL:
                if each[0] == command:
                    self.assertRegex(said, rf"(?m)^  {each[1]} ")

    def test_UnknownOptionsAreRefusedWithTheHelpThatFits(self):
        for command in self.ALL:
            for option in ("--frob", "-x", "--frob=1", "--JSON", "--jso"):
                needed = {"random": ["1"], "generate": ["ec", "P-256"], "public": [keys / "rsa"], "info": [keys / "rsa"],
                          "make": ["--key", keys / "rsa"], "check": ["--key", keys / "rsa", "--signature", data],
                          "convert": ["--curve", "P-256", "--to", "raw"]}.get(command[-1], [])  # fmt: skip
                result = run(*command, *needed, option)
                self.assertInputError(result, f"unknown option '{option}'", f"'cry {' '.join(command)} --help' tells more")
            for option in ("\x1b[31m", "--\x1b[2J"):
                result = run(*command, option)
                self.assertEqual(result.code, 2)
                self.assertHarmless(result.err)

    def test_MissingAndUnknownCommandsNameTheKnownOnes(self):
        for command, known in (("key", "generate, public, info, curves"), ("signature", "make, check, convert")):
            end = f"; 'cry {command}' has {known}; 'cry {command} --help' tells more\n"
            self.assertInputError(run(command), "a command is missing" + end)
            self.assertInputError(run(command, "nonsense"), "'nonsense' is not a command" + end)
            self.assertInputError(run(command, "--frob"), "unknown option '--frob'" + end)
            for more in (["--json"], [""], ["--"], ["-"], ["\x1b[31m"], ["Generate"], ["make", "generate"]):
                result = run(command, *more)
                self.assertEqual((result.code, result.out), (2, b""), more)
                self.assertHarmless(result.err)

    def test_EveryJsonBeginsWithItsFormat(self):
        signature = self.write("format.sig", self.sign(keys / "P-256"))
        for arguments, code in [
            (["hmac", "--key-hex", "00", data], 0),
            (["hmac", "--key-hex", "00", "/nowhere"], 2),
            (["random", "3"], 0),
            (["uuid"], 0),
            (["uuid", "--namespace", "dns", "--name", "x"], 0),
            (["uuid", "--parse", Uuid.TEXT], 0),
            (["uuid", "--parse", "x"], 1),
            (["key", "generate", "ec", "P-256"], 0),
            (["key", "generate", "rsa", "1024"], 0),
            (["key", "public", keys / "rsa.crt"], 0),
            (["key", "info", keys / "P-521"], 0),
            (["key", "curves"], 0),
            (["signature", "make", "--key", keys / "rsa", data], 0),
            (["signature", "check", "--key", keys / "P-256.pub", "--signature", signature, data], 0),
            (["signature", "check", "--key", keys / "P-384.pub", "--signature", signature, data], 1),
            (["signature", "convert", "--curve", "P-256", "--to", "raw", signature], 0),
        ]:
            for place in (len(arguments), 2 if arguments[0] in ("key", "signature") else 1):
                with self.subTest(arguments):
                    result = run(*arguments[:place], "--json", *arguments[place:])
                    self.assertEqual(result.code, code)
                    self.assertEqual(json.loads(result.out, object_pairs_hook=list)[0], ("format", 1))
                    self.assertTrue(result.out.endswith(b"}\n"))

    def test_ClosedStreamsAreNoDisaster(self):
        for arguments in (["hmac", "--key-hex", "00"], ["key", "info", "-"], ["signature", "convert", "--curve", "P-256", "--to", "raw"]):
            done = subprocess.run(["sh", "-c", '"$0" "$@" <&-', TOOL, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertEqual((done.returncode, done.stdout, done.stderr), (2, b"", b"cry: standard input: Bad file descriptor\n"))
        for arguments in (["random", "10"], ["uuid"], ["key", "generate", "ec", "P-256"]):
            done = subprocess.run(["sh", "-c", '"$0" "$@" >&-', TOOL, *arguments], stderr=subprocess.PIPE)
            self.assertEqual((done.returncode, done.stderr), (2, b"cry: standard output: Bad file descriptor\n"))
        path = self.folder() / "out"
        done = subprocess.run(["sh", "-c", '"$0" "$@" <&- >&- 2>&-', TOOL, "random", "10", "--out", str(path)])
        self.assertEqual((done.returncode, path.stat().st_size), (0, 10))

    def test_DashIsAnArgumentAndNotAnOption(self):
        self.assertInputError(run("key", "info", "-", "-"), "one argument too many, '-'")

    def test_FilesDoNotTakeThePlaceOfClosedStreams(self):
        # The first file that is opened gets the number of standard input; it must not be taken for the data.
        signature = self.write("closed.sig", self.sign(keys / "rsa", what=b""))
        for arguments in (["signature", "make", "--key", keys / "rsa"], ["signature", "check", "--key", keys / "rsa.pub", "--signature", signature],
                          ["hmac", "--key-file", secret], ["signature", "check", "--key", keys / "rsa.pub", "--signature", "-", data],
                          ["hash", data, "-"]):  # fmt: skip
            with self.subTest(arguments):
                done = subprocess.run(["sh", "-c", '"$0" "$@" <&-', TOOL, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual((done.returncode, done.stderr), (2, b"cry: standard input: Bad file descriptor\n"))

    def test_ColourIsForTerminalsOnly(self):
        signature = self.write("colour.sig", self.sign(keys / "P-256"))
        check = ["signature", "check", "--key", keys / "P-256.pub", "--signature", signature]
        self.assertTrue(run_on_terminal(*check, data, on={"out"}).out.startswith(b"\x1b[32mgood\x1b[0m: "))
        self.assertTrue(run_on_terminal(*check, signature, on={"out"}).out.startswith(b"\x1b[31mbad\x1b[0m: "))
        self.assertIn(b"check   \x1b[32mgood\x1b[0m\n", run_on_terminal("key", "info", keys / "rsa", on={"out"}).out)
        for arguments in ([*check, data, "--json"], ["key", "info", "--json", keys / "rsa"], ["key", "curves"], ["uuid"],
                          ["key", "public", keys / "rsa"]):  # fmt: skip
            self.assertNotIn(b"\x1b", run_on_terminal(*arguments, on={"out", "err"}).out)

    def test_NothingLeaks(self):
        if tool.instrumented():
            self.skipTest("the program looks for leaks itself")
        if not shutil.which("valgrind"):
            self.skipTest("valgrind is not installed")
        guarded = self.private("leak.key", openssl("ec", "-in", keys / "P-256", "-aes128", "-passout", f"pass:{PASSWORD}"))
        for expected, arguments in [
            (0, ["signature", "make", "--key", guarded, "--password-file", secret, "--hex", data]),
            (1, ["signature", "check", "--key", keys / "P-256.crt", "--signature", data, data]),
        ]:
            with self.subTest(arguments):
                watched = ["valgrind", "-q", "--error-exitcode=99", "--leak-check=full", "--errors-for-leak-kinds=definite,indirect"]
                done = subprocess.run([*watched, TOOL, *arguments], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(done.returncode, expected, done.stderr.decode()[-3000:])


if __name__ == "__main__":
    unittest.main(verbosity=2)
