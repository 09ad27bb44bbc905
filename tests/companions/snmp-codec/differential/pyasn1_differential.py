#!/usr/bin/python3
"""The SNMP codec against pyasn1, an independent BER implementation.

Generates random SNMP messages (v1 and v2c, every PDU and value type the
codec knows). Each one is encoded by the codec and decoded by pyasn1, and
encoded by pyasn1 and decoded by the codec; both sides must give back the
same values. The codec runs as a native filter (codec_probe.cpp), built here.

  pyasn1_differential.py <work dir> [messages per direction] [seed]
Exits 77 when pyasn1 or a native C++ compiler is missing.
"""
import os
import random
import shutil
import subprocess
import sys

try:
    from pyasn1.codec.ber import decoder, encoder
    from pyasn1.type import namedtype, tag, univ
except ImportError:
    print("pyasn1 is not installed (Debian: python3-pyasn1)")
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
CODEC = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "companions", "snmp-codec"))


def app(number, base):
    return base.tagSet.tagImplicitly(tag.Tag(tag.tagClassApplication, tag.tagFormatSimple, number))


def ctx_simple(number):
    return univ.Null.tagSet.tagImplicitly(tag.Tag(tag.tagClassContext, tag.tagFormatSimple, number))


class IpAddress(univ.OctetString):
    tagSet = app(0, univ.OctetString)


class Counter32(univ.Integer):
    tagSet = app(1, univ.Integer)


class Gauge32(univ.Integer):
    tagSet = app(2, univ.Integer)


class TimeTicks(univ.Integer):
    tagSet = app(3, univ.Integer)


class Opaque(univ.OctetString):
    tagSet = app(4, univ.OctetString)


class Counter64(univ.Integer):
    tagSet = app(6, univ.Integer)


class NoSuchObject(univ.Null):
    tagSet = ctx_simple(0)


class NoSuchInstance(univ.Null):
    tagSet = ctx_simple(1)


class EndOfMibView(univ.Null):
    tagSet = ctx_simple(2)


# value tag -> (choice name, pyasn1 type)
VALUE_TYPES = {
    0x02: ("integer", univ.Integer),
    0x04: ("string", univ.OctetString),
    0x05: ("null", univ.Null),
    0x06: ("oid", univ.ObjectIdentifier),
    0x40: ("ip", IpAddress),
    0x41: ("counter32", Counter32),
    0x42: ("gauge32", Gauge32),
    0x43: ("timeticks", TimeTicks),
    0x44: ("opaque", Opaque),
    0x46: ("counter64", Counter64),
    0x80: ("noSuchObject", NoSuchObject),
    0x81: ("noSuchInstance", NoSuchInstance),
    0x82: ("endOfMibView", EndOfMibView),
}
TAG_OF_NAME = {name: t for t, (name, _) in VALUE_TYPES.items()}


class ObjectSyntax(univ.Choice):
    componentType = namedtype.NamedTypes(
        *[namedtype.NamedType(name, cls()) for _, (name, cls) in sorted(VALUE_TYPES.items())])


class VarBind(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType("name", univ.ObjectIdentifier()),
        namedtype.NamedType("value", ObjectSyntax()))


class VarBindList(univ.SequenceOf):
    componentType = VarBind()


def pdu_class(number):
    class Pdu(univ.Sequence):
        tagSet = univ.Sequence.tagSet.tagImplicitly(
            tag.Tag(tag.tagClassContext, tag.tagFormatConstructed, number))
        componentType = namedtype.NamedTypes(
            namedtype.NamedType("request-id", univ.Integer()),
            namedtype.NamedType("error-status", univ.Integer()),
            namedtype.NamedType("error-index", univ.Integer()),
            namedtype.NamedType("variable-bindings", VarBindList()))
    return Pdu


PDU_NAMES = {0xA0: "get", 0xA1: "getNext", 0xA2: "response", 0xA3: "set"}
PDU_CLASSES = {t: pdu_class(t & 0x1F) for t in PDU_NAMES}


class Pdus(univ.Choice):
    componentType = namedtype.NamedTypes(
        *[namedtype.NamedType(PDU_NAMES[t], PDU_CLASSES[t]()) for t in sorted(PDU_NAMES)])


class Message(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType("version", univ.Integer()),
        namedtype.NamedType("community", univ.OctetString()),
        namedtype.NamedType("data", Pdus()))


# A message here: (version, community bytes, pdu tag, request id, error status,
# error index, [(oid tuple, value tag, value)]).

def random_oid(rng):
    first = rng.randrange(3)
    second = rng.randrange(40) if first < 2 else rng.choice([rng.randrange(40), rng.randrange(1 << 32)])
    rest = [rng.choice([rng.randrange(128), rng.randrange(1 << 14), rng.randrange(1 << 32)])
            for _ in range(rng.randrange(0, 18))]
    return tuple([first, second] + rest)


def random_bytes(rng, most):
    return bytes(rng.randrange(256) for _ in range(rng.choice([0, rng.randrange(most + 1)])))


def random_value(rng, version):
    tags = [0x02, 0x04, 0x05, 0x06, 0x40, 0x41, 0x42, 0x43, 0x44]
    if version == 1:
        tags += [0x46, 0x80, 0x81, 0x82]
    t = rng.choice(tags)
    if t == 0x02:
        return t, rng.choice([0, -1, 1, 127, 128, -128, -129, (1 << 31) - 1, -(1 << 31),
                              rng.randrange(-(1 << 31), 1 << 31)])
    if t in (0x41, 0x42, 0x43):
        return t, rng.choice([0, 127, 128, 255, 256, (1 << 31), (1 << 32) - 1, rng.randrange(1 << 32)])
    if t == 0x46:
        return t, rng.choice([0, (1 << 63), (1 << 64) - 1, rng.randrange(1 << 64)])
    if t == 0x40:
        return t, bytes(rng.randrange(256) for _ in range(4))
    if t in (0x04, 0x44):
        return t, random_bytes(rng, 300)
    if t == 0x06:
        return t, random_oid(rng)
    return t, None


def random_message(rng):
    version = rng.randrange(2)
    varbinds = [(random_oid(rng),) + random_value(rng, version) for _ in range(rng.randrange(0, 12))]
    return (version, random_bytes(rng, 40), rng.choice(sorted(PDU_NAMES)),
            rng.choice([0, 1, (1 << 31) - 1, -(1 << 31), rng.randrange(-(1 << 31), 1 << 31)]),
            rng.randrange(19), rng.randrange(len(varbinds) + 1), varbinds)


def hex_or_dash(data):
    return data.hex() if data else "-"


def describe(message):
    """The probe's text form of a message."""
    version, community, pdu, rid, status, index, varbinds = message
    parts = [str(version), hex_or_dash(community), "%x" % pdu, str(rid), str(status), str(index),
             str(len(varbinds))]
    for oid, t, value in varbinds:
        parts += [".".join(map(str, oid)), "%x" % t]
        if t == 0x06:
            parts.append(".".join(map(str, value)))
        elif isinstance(value, bytes):
            parts.append(hex_or_dash(value))
        elif value is None:
            parts.append("-")
        else:
            parts.append(str(value))
    return " ".join(parts)


def to_pyasn1(message):
    version, community, pdu_tag, rid, status, index, varbinds = message
    pdu = PDU_CLASSES[pdu_tag]()
    pdu["request-id"] = rid
    pdu["error-status"] = status
    pdu["error-index"] = index
    vbl = pdu["variable-bindings"]
    for i, (oid, t, value) in enumerate(varbinds):
        name, cls = VALUE_TYPES[t]
        vb = VarBind()
        vb["name"] = univ.ObjectIdentifier(oid)
        vb["value"][name] = cls("") if value is None else cls(value)
        vbl[i] = vb
    m = Message()
    m["version"] = version
    m["community"] = community
    m["data"][PDU_NAMES[pdu_tag]] = pdu
    return m


def from_pyasn1(m):
    data = m["data"]
    name = data.getName()
    pdu_tag = {v: k for k, v in PDU_NAMES.items()}[name]
    pdu = data.getComponent()
    varbinds = []
    for vb in pdu["variable-bindings"]:
        choice = vb["value"]
        t = TAG_OF_NAME[choice.getName()]
        component = choice.getComponent()
        if t == 0x06:
            value = tuple(component)
        elif t in (0x04, 0x40, 0x44):
            value = bytes(component)
        elif t in (0x05, 0x80, 0x81, 0x82):
            value = None
        else:
            value = int(component)
        varbinds.append((tuple(vb["name"]), t, value))
    return (int(m["version"]), bytes(m["community"]), pdu_tag, int(pdu["request-id"]),
            int(pdu["error-status"]), int(pdu["error-index"]), varbinds)


def build_probe(work):
    compiler = shutil.which("c++") or shutil.which("g++") or shutil.which("clang++-14")
    if compiler is None:
        print("no native C++ compiler")
        sys.exit(77)
    probe = os.path.join(work, "codec_probe")
    sources = [os.path.join(HERE, "codec_probe.cpp")] + [
        os.path.join(CODEC, f) for f in ("ber.cpp", "oid_text.cpp", "message.cpp")]
    subprocess.run([compiler, "-std=c++17", "-O1", "-g", "-I", CODEC, "-o", probe] + sources,
                   check=True)
    return probe


def run_probe(probe, mode, lines):
    done = subprocess.run([probe, mode], input="\n".join(lines) + "\n", capture_output=True,
                          text=True, check=True)
    return done.stdout.splitlines()


def main():
    work = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.getcwd(), "codec-differential")
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20261223
    os.makedirs(work, exist_ok=True)
    probe = build_probe(work)
    rng = random.Random(seed)
    messages = [random_message(rng) for _ in range(2 * count)]
    failures = []

    # Ours encodes, pyasn1 decodes.
    ours = messages[:count]
    encoded = run_probe(probe, "encode", [describe(m) for m in ours])
    same_bytes = 0
    for m, line in zip(ours, encoded):
        if line.startswith("ERR"):
            failures.append("codec refused to encode: %s (%s)" % (describe(m), line))
            continue
        wire = bytes.fromhex(line)
        decoded, rest = decoder.decode(wire, asn1Spec=Message())
        if rest:
            failures.append("pyasn1 found trailing bytes after %s" % describe(m))
        elif describe(from_pyasn1(decoded)) != describe(m):
            failures.append("pyasn1 read %s\n  from %s\n  encoded for %s" %
                            (describe(from_pyasn1(decoded)), line, describe(m)))
        if encoder.encode(to_pyasn1(m)) == wire:
            same_bytes += 1

    # pyasn1 encodes, ours decodes.
    theirs = messages[count:]
    wires = [encoder.encode(to_pyasn1(m)).hex() for m in theirs]
    decoded = run_probe(probe, "decode", wires)
    for m, wire, line in zip(theirs, wires, decoded):
        if line != describe(m):
            failures.append("codec read %s\n  from %s\n  encoded for %s" % (line, wire, describe(m)))

    for failure in failures[:20]:
        print("FAIL", failure)
    # Not a failure: pyasn1 writes some negative INTEGERs with a redundant
    # leading 0xFF (-128 as ff 80), where the codec writes the minimal form.
    print("%d messages each way (seed %d): %d failures; %d of ours byte-identical to pyasn1's"
          % (count, seed, len(failures), same_bytes))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
