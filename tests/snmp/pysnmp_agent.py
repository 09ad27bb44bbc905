#!/usr/bin/python3 -u
# An SNMPv3 agent of pysnmp (python3-pysnmp4), an implementation independent
# of net-snmp and of ours, on 127.0.0.1:<port>: the users privSha,
# privSha256, privSha384 and privSha512 (authPriv with AES-128, the passphrases of
# tests/snmp/snmpd_fixture.sh) may read and write the string object
# 1.3.6.1.4.1.7391.1.1.0. Every value set is written to <store>/<oid>.value.
#   pysnmp_agent.py <port> <store>
import os
import sys

from pysnmp.carrier.asyncore.dgram import udp
from pysnmp.entity import config, engine
from pysnmp.entity.rfc3413 import cmdrsp, context
from pysnmp.proto.api import v2c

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


builder.exportSymbols("__XO_DEVICE",
                      MibScalar(OID, v2c.OctetString()).setMaxAccess("readwrite"),
                      StoredString(OID, (0,), v2c.OctetString("initial")))
cmdrsp.GetCommandResponder(snmp_engine, snmp_context)
cmdrsp.SetCommandResponder(snmp_engine, snmp_context)
snmp_engine.transportDispatcher.jobStarted(1)
print("ready", flush=True)
snmp_engine.transportDispatcher.runDispatcher()
