#!/usr/bin/python3 -u
# pass_persist helper for snmpd: plays the device's objects under the
# enterprise subtree 1.3.6.1.4.1.7391. Every accepted set is also written to
# <store>/<oid>.value (the raw bytes, or the integer as decimal text), so that
# tests can see what really arrived without asking SNMP.
#
# The device's password objects are those of device_password.py.
import os
import sys

from device_password import PasswordObjects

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


PASSWORD = PasswordObjects(STORE)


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


def password_answer(oid):
    found = PASSWORD.get(oid)
    if found is None:
        return ["NONE"]
    kind, value = found
    if kind == "integer":
        return [oid, "integer", str(value)]
    if not value:
        return [oid, "string", ""]
    return [oid, "octet", " ".join("%02x" % b for b in value)]


def password_set(oid, kind, text):
    if not PASSWORD.writable(oid):
        return "not-writable"
    if kind not in ("string", "octet"):
        return "wrong-type"
    try:
        value = parse_set(kind, text)
    except ValueError:
        return "wrong-value"
    return PASSWORD.set(oid, value)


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
                write(password_answer(oid))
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
                write([password_set(oid, kind, text)])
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
