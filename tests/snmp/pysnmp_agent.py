#!/usr/bin/python3 -u
# An SNMPv3 agent of pysnmp (python3-pysnmp4), an implementation independent
# of net-snmp and of ours, on 127.0.0.1:<port>: the users privSha,
# privSha256, privSha384 and privSha512 (authPriv with AES-128, the passphrases of
# tests/snmp/snmpd_fixture.sh) may read and write the string object
# 1.3.6.1.4.1.7391.1.1.0. Every value set is written to <store>/<oid>.value.
# It plays the device's password objects as the snmpd fixture does
# (device_password.py, following <store>/device-scheme and device-password),
# refusing a wrong password or response with wrongValue as snmpd does.
#   pysnmp_agent.py <port> <store>
import os
import sys

from device_password import CHALLENGE_OID, PASSWORD_OID, RESPONSE_OID, VERSION_OID, PasswordObjects

from pysnmp.carrier.asyncore.dgram import udp
from pysnmp.entity import config, engine
from pysnmp.entity.rfc3413 import cmdrsp, context
from pysnmp.proto import rfc1905
from pysnmp.proto.api import v2c
from pysnmp.smi import error

port = int(sys.argv[1])
store = sys.argv[2]
os.makedirs(store, exist_ok=True)

snmp_engine = engine.SnmpEngine(snmpEngineID=v2c.OctetString(hexValue="80001f8804707973736e6d70"))
config.addTransport(snmp_engine, udp.domainName, udp.UdpTransport().openServerMode(("127.0.0.1", port)))
SUBTREE = (1, 3, 6, 1, 4, 1, 7391)
for user, auth, suffix in (("privSha", config.usmHMACSHAAuthProtocol, "sha"),
                           ("privSha256", config.usmHMAC192SHA256AuthProtocol, "sha256"),
                           ("privSha384", config.usmHMAC256SHA384AuthProtocol, "sha384"),
                           ("privSha512", config.usmHMAC384SHA512AuthProtocol, "sha512")):
    config.addV3User(snmp_engine, user, auth, "auth-passphrase-" + suffix,
                     config.usmAesCfb128Protocol, "priv-passphrase-" + suffix)
    config.addVacmUser(snmp_engine, 3, user, "authPriv", SUBTREE, SUBTREE)

snmp_context = context.SnmpContext(snmp_engine)
builder = snmp_context.getMibInstrum().getMibBuilder()
MibScalar, MibScalarInstance = builder.importSymbols("SNMPv2-SMI", "MibScalar", "MibScalarInstance")
OID = SUBTREE + (1, 1)


class StoredString(MibScalarInstance):
    def writeCommit(self, name, val, idx, acInfo):
        MibScalarInstance.writeCommit(self, name, val, idx, acInfo)
        value = val
        with open(os.path.join(store, "1.3.6.1.4.1.7391.1.1.0.value"), "wb") as out:
            out.write(bytes(value))


PASSWORD = PasswordObjects(store)
REFUSALS = {"not-writable": error.NotWritableError, "wrong-length": error.WrongLengthError,
            "wrong-value": error.WrongValueError}


class PasswordObject(MibScalarInstance):
    """One of the password objects: there only while the device's settings
    name it, its reads and writes those of PasswordObjects."""

    def oid(self):
        return "." + ".".join(str(part) for part in self.name)

    def readGet(self, name, val, idx, acInfo):
        found = PASSWORD.get(self.oid()) if name == self.name else None
        if found is None:
            return name, rfc1905.noSuchInstance
        kind, value = found
        return self.name, (v2c.Integer(value) if kind == "integer" else v2c.OctetString(value))

    def writeTest(self, name, val, idx, acInfo):
        if name != self.name or not PASSWORD.writable(self.oid()):
            raise error.NotWritableError(idx=idx, name=name)
        if not isinstance(val, v2c.OctetString):
            raise error.WrongTypeError(idx=idx, name=name)
        answer = PASSWORD.set(self.oid(), bytes(val))
        if answer != "DONE":
            raise REFUSALS[answer](idx=idx, name=name)

    def writeCommit(self, name, val, idx, acInfo):
        pass  # nothing is kept: the password is written nowhere

    def writeCleanup(self, name, val, idx, acInfo):
        pass

    def writeUndo(self, name, val, idx, acInfo):
        pass


# oid -> (syntax, access) of each password object.
PASSWORD_SHAPES = {
    VERSION_OID: (v2c.Integer(), "readonly"),
    CHALLENGE_OID: (v2c.OctetString(), "readonly"),
    RESPONSE_OID: (v2c.OctetString(), "readwrite"),
    PASSWORD_OID: (v2c.OctetString(), "readwrite"),
}
password_objects = []
for text, (syntax, access) in PASSWORD_SHAPES.items():
    whole = tuple(int(part) for part in text.strip(".").split("."))
    password_objects += [MibScalar(whole[:-1], syntax).setMaxAccess(access),
                         PasswordObject(whole[:-1], whole[-1:], syntax)]

builder.exportSymbols("__XO_DEVICE",
                      MibScalar(OID, v2c.OctetString()).setMaxAccess("readwrite"),
                      StoredString(OID, (0,), v2c.OctetString("initial")),
                      *password_objects)
cmdrsp.GetCommandResponder(snmp_engine, snmp_context)
cmdrsp.SetCommandResponder(snmp_engine, snmp_context)
snmp_engine.transportDispatcher.jobStarted(1)
print("ready", flush=True)
snmp_engine.transportDispatcher.runDispatcher()
