#!/usr/bin/python3 -u
# pass_persist helper for snmpd: plays the device's objects under the
# enterprise subtree 1.3.6.1.4.1.7391. Every accepted set is also written to
# <store>/<oid>.value (the raw bytes, or the integer as decimal text), so that
# tests can see what really arrived without asking SNMP.
#
# The device's password objects follow <store>/device-scheme ("0", "1",
# "none" for a device without the version object, or another number) and
# <store>/device-password (the password's bytes), read at every request and
# written by the tests; without device-scheme there are none. The password
# is never written anywhere else, nor printed.
import hashlib
import hmac
import os
import sys

BASE = ".1.3.6.1.4.1.7391"
STORE = os.environ.get("DEVICE_SUBTREE_STORE", ".")

# oid -> [type, value, writable]; strings are bytes, integers int.
OBJECTS = {
    BASE + ".1.1.0": ["string", b"initial-one", True],
    BASE + ".1.2.0": ["string", b"", True],
    BASE + ".1.3.0": ["string", b"fixed", False],
    BASE + ".1.4.0": ["integer", 42, True],
    BASE + ".1.5.0": ["string", b"", True],
    BASE + ".1.6.0": ["string", b"", True],
}


VERSION_OID = BASE + ".2.4.3.7391.5.100.1.1.0"
CHALLENGE_OID = BASE + ".2.4.3.7391.5.100.10.1.0"
RESPONSE_OID = BASE + ".2.4.3.7391.5.100.10.2.0"
PASSWORD_OID = BASE + ".2.4.3.1240.1.6.0"


class PasswordObjects:
    """The version object, the scheme-0 password object and the scheme-1
    challenge and response: a fresh challenge on each read, a response
    accepted once and for the latest challenge only."""

    def __init__(self):
        self.challenge = None

    def settings(self):
        try:
            with open(os.path.join(STORE, "device-scheme")) as f:
                scheme = f.read().strip()
            with open(os.path.join(STORE, "device-password"), "rb") as f:
                password = f.read()
        except OSError:
            return None
        return scheme, password

    def owned(self):
        found = self.settings()
        if found is None:
            return {}, b""
        scheme, password = found
        objects = {}
        if scheme != "none":
            objects[VERSION_OID] = "version"
        if scheme in ("0", "none"):
            objects[PASSWORD_OID] = "password"
        if scheme == "1":
            objects[CHALLENGE_OID] = "challenge"
            objects[RESPONSE_OID] = "response"
        return objects, (scheme, password)

    def owns(self, oid):
        return oid in self.owned()[0]

    def get(self, oid):
        objects, setting = self.owned()
        kind = objects.get(oid)
        if kind == "version":
            return [oid, "integer", setting[0]]
        if kind == "challenge":
            self.challenge = os.urandom(20)
            return [oid, "octet", " ".join("%02x" % b for b in self.challenge)]
        if kind in ("password", "response"):
            # Write-only: read back empty (snmpd reads an object before it
            # lets a set through).
            return [oid, "string", ""]
        return ["NONE"]

    def set(self, oid, kind, text):
        objects, setting = self.owned()
        what = objects.get(oid)
        if what in (None, "version", "challenge"):
            return "not-writable"
        if kind not in ("string", "octet"):
            return "wrong-type"
        try:
            value = parse_set(kind, text)
        except ValueError:
            return "wrong-value"
        password = setting[1]
        if what == "password":
            return "DONE" if hmac.compare_digest(value, password) else "wrong-value"
        challenge, self.challenge = self.challenge, None
        if len(value) != 60:
            return "wrong-length"
        if challenge is None or value[:20] != challenge:
            return "wrong-value"
        block = value[20:40] + challenge + hashlib.sha1(password).digest()
        return "DONE" if hmac.compare_digest(hashlib.sha1(block).digest(), value[40:]) else "wrong-value"


PASSWORD = PasswordObjects()


def key(oid):
    return tuple(int(part) for part in oid.strip(".").split("."))


def persist(oid):
    kind, value, _ = OBJECTS[oid]
    data = value if kind == "string" else str(value).encode()
    path = os.path.join(STORE, oid.strip(".") + ".value")
    with open(path + ".tmp", "wb") as out:
        out.write(data)
    os.replace(path + ".tmp", path)


def answer(oid):
    kind, value, _ = OBJECTS[oid]
    if kind == "integer":
        return [oid, "integer", str(value)]
    printable = all(0x20 <= b < 0x7F for b in value)
    if printable:
        return [oid, "string", value.decode("ascii")]
    return [oid, "octet", " ".join("%02x" % b for b in value)]


def parse_set(kind, text):
    if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
        text = text[1:-1]
    if kind == "integer":
        return int(text)
    if kind == "string":
        return text.encode("latin-1")
    if kind == "octet":
        return bytes(int(part, 16) for part in text.split())
    raise ValueError(kind)


def write(lines):
    sys.stdout.write("\n".join(lines) + "\n")
    sys.stdout.flush()


def main():
    for oid in OBJECTS:
        persist(oid)
    while True:
        command = sys.stdin.readline()
        if not command:
            return
        command = command.strip()
        if command == "PING":
            write(["PONG"])
        elif command == "get":
            oid = sys.stdin.readline().strip()
            if PASSWORD.owns(oid):
                write(PASSWORD.get(oid))
            else:
                write(answer(oid) if oid in OBJECTS else ["NONE"])
        elif command == "getnext":
            oid = sys.stdin.readline().strip()
            later = sorted((o for o in OBJECTS if key(o) > key(oid)), key=key)
            write(answer(later[0]) if later else ["NONE"])
        elif command == "set":
            oid = sys.stdin.readline().strip()
            kind, _, text = sys.stdin.readline().rstrip("\n").partition(" ")
            if PASSWORD.owns(oid):
                write([PASSWORD.set(oid, kind, text)])
                continue
            if oid not in OBJECTS or not OBJECTS[oid][2]:
                write(["not-writable"])
                continue
            stored = OBJECTS[oid][0]
            if (stored == "integer") != (kind == "integer"):
                write(["wrong-type"])
                continue
            try:
                OBJECTS[oid][1] = parse_set(kind, text)
            except ValueError:
                write(["wrong-value"])
                continue
            persist(oid)
            write(["DONE"])
        elif command:
            write(["NONE"])


main()
