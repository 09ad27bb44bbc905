# The device's password objects, as both test agents play them (snmpd's
# pass_persist helper device_subtree.py and pysnmp's agent pysnmp_agent.py):
# they follow <store>/device-scheme ("0", "1", "none" for a device without
# the version object, or another number) and <store>/device-password (the
# password's bytes), read at every request and written by the tests; without
# device-scheme there are none. The password is never written anywhere else,
# nor printed.
import hashlib
import hmac
import os

BASE = ".1.3.6.1.4.1.7391"
VERSION_OID = BASE + ".2.4.3.7391.5.100.1.1.0"
CHALLENGE_OID = BASE + ".2.4.3.7391.5.100.10.1.0"
RESPONSE_OID = BASE + ".2.4.3.7391.5.100.10.2.0"
PASSWORD_OID = BASE + ".2.4.3.1240.1.6.0"


class PasswordObjects:
    """The version object, the scheme-0 password object and the scheme-1
    challenge and response: a fresh challenge on each read, a response
    accepted once and for the latest challenge only."""

    def __init__(self, store):
        self.store = store
        self.challenge = None

    def settings(self):
        try:
            with open(os.path.join(self.store, "device-scheme")) as f:
                scheme = f.read().strip()
            with open(os.path.join(self.store, "device-password"), "rb") as f:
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

    def writable(self, oid):
        return self.owned()[0].get(oid) in ("password", "response")

    def get(self, oid):
        """("integer", int) for the version, ("octets", bytes) for the
        others, or None where the device has no such object."""
        objects, setting = self.owned()
        kind = objects.get(oid)
        if kind == "version":
            try:
                return "integer", int(setting[0])
            except ValueError:
                return None  # not a version a device could give
        if kind == "challenge":
            self.challenge = os.urandom(20)
            return "octets", self.challenge
        if kind in ("password", "response"):
            # Write-only: read back empty (snmpd reads an object before it
            # lets a set through).
            return "octets", b""
        return None

    def set(self, oid, value):
        """An octet string `value` set on `oid`: "DONE", or why the device
        refuses it ("not-writable", "wrong-length", "wrong-value")."""
        objects, setting = self.owned()
        what = objects.get(oid)
        if not self.writable(oid):
            return "not-writable"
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
