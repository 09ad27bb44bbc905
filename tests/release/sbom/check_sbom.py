#!/usr/bin/env python3
"""Checks the bill of materials of one unpacked archive against the archive.

    check_sbom.py <archive root> <document, relative to the root> <release|debug>
                  <objdump> <epoch>

Prints "ok   ..." or "FAIL ..." for each check; exits 1 when one failed.
"""
import hashlib
import json
import os
import re
import subprocess
import sys
import time

root, document_name, kind, objdump, epoch = sys.argv[1:6]
failures = 0


def check(description, good, detail=""):
    global failures
    if good:
        print("ok   " + description)
    else:
        failures += 1
        print("FAIL " + description + (":\n  " + str(detail) if detail else ""))


with open(os.path.join(root, document_name), encoding="utf-8") as f:
    doc = json.load(f)
check("an SPDX 2.3 document under CC0-1.0", doc.get("spdxVersion") == "SPDX-2.3" and
      doc.get("dataLicense") == "CC0-1.0" and doc.get("SPDXID") == "SPDXRef-DOCUMENT")
check("made at the release's time", doc["creationInfo"]["created"] ==
      time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(epoch))), doc["creationInfo"]["created"])

# Exactly the archive's files, the document itself aside, with their hashes.
on_disk = sorted(os.path.relpath(os.path.join(d, n), root)
                 for d, _, names in os.walk(root) for n in names)
on_disk.remove(document_name)
listed = {f["fileName"][2:]: f for f in doc["files"] if f["fileName"].startswith("./")}
check("it lists exactly the archive's files", sorted(listed) == on_disk and len(listed) == len(doc["files"]),
      "only in the archive: %s; only in the document: %s" % (sorted(set(on_disk) - set(listed)),
                                                             sorted(set(listed) - set(on_disk))))
wrong = []
for name in sorted(set(on_disk) & set(listed)):
    data = open(os.path.join(root, name), "rb").read()
    sums = {c["algorithm"]: c["checksumValue"] for c in listed[name]["checksums"]}
    if sums.get("SHA256") != hashlib.sha256(data).hexdigest() or sums.get("SHA1") != hashlib.sha1(data).hexdigest():
        wrong.append(name)
check("each file's SHA-256 and SHA-1 are the file's", not wrong, wrong)

packages = {p["SPDXID"]: p for p in doc["packages"]}
files = {f["SPDXID"]: f for f in doc["files"]}
ids = [p["SPDXID"] for p in doc["packages"]] + [f["SPDXID"] for f in doc["files"]]
check("every element has an identifier of its own", len(ids) == len(set(ids)) and
      all(re.fullmatch(r"SPDXRef-[A-Za-z0-9.-]+", i) for i in ids))
known = set(ids) | {"SPDXRef-DOCUMENT"}
relations = [(r["spdxElementId"], r["relationshipType"], r["relatedSpdxElement"]) for r in doc["relationships"]]
check("every relationship joins elements of the document",
      all(a in known and b in known for a, _, b in relations), [r for r in relations if not set(r[::2]) <= known])
product = doc["documentDescribes"][0]
contained = {b for a, t, b in relations if a == product and t == "CONTAINS"}
check("the product contains every file", contained == set(files))
check("the product's verification code is over its files' SHA-1s",
      packages[product]["packageVerificationCode"]["packageVerificationCodeValue"] ==
      hashlib.sha1("".join(sorted(c["checksumValue"] for f in doc["files"] for c in f["checksums"]
                                  if c["algorithm"] == "SHA1")).encode()).hexdigest())


def related(element, kind_of):
    return [b for a, t, b in relations if a == element and t == kind_of]


if kind == "debug":
    bad = [n for n, f in listed.items() if n.endswith(".debug") and
           f.get("comment") != "Debug information of ./%s, found by its .gnu_debuglink" % n[:-6]]
    check("each debug file names its binary", not bad, bad)
else:
    binaries = [n for n in listed if re.fullmatch(r"bin/[^/]+\.(dll|exe)", n, re.I)]
    check("it describes the programs and DLLs of bin/", len(binaries) >= 6, binaries)
    for name in sorted(binaries):
        file_id = listed[name]["SPDXID"]
        text = subprocess.run([objdump, "-p", os.path.join(root, name)], capture_output=True, text=True).stdout
        imports = sorted(set(re.findall(r"^\s*DLL Name: (\S+)", text, re.M)), key=str.lower)
        check(name + ": the DLLs it imports", listed[name].get("comment") == "Imports " + ", ".join(imports),
              listed[name].get("comment"))
        targets = related(file_id, "DYNAMIC_LINK")
        names = sorted((packages[t]["name"] if t in packages else files[t]["fileName"][len("./bin/"):])
                       for t in targets)
        system_marked = all(packages[t]["comment"].startswith("Not shipped: ") for t in targets if t in packages)
        check(name + ": one load-time link for each, a system DLL marked as not shipped",
              sorted(names, key=str.lower) == imports and system_marked, names)
        static = sorted(packages[t]["name"] for t in related(file_id, "STATIC_LINK"))
        expected = {"libgcc", "mingw-w64 runtime"}
        if name.lower().endswith(".exe"):
            expected.add("winpthreads")
        check(name + ": libgcc and the mingw-w64 runtime linked in, winpthreads only in a program",
              expected <= set(static) and ("winpthreads" in static) == name.lower().endswith(".exe"), static)
    gcc = "GPL-3.0-or-later WITH GCC-exception-3.1"
    licences = {p["name"]: p["licenseDeclared"] for p in packages.values()
                if p["name"] in ("libgcc", "libstdc++", "mingw-w64 runtime", "winpthreads")}
    check("the static pieces' licences, the GCC runtime exception among them",
          licences.get("libgcc") == gcc and licences.get("libstdc++") == gcc and
          licences.get("mingw-w64 runtime") == "ZPL-2.1 AND LicenseRef-mingw-w64-public-domain" and
          licences.get("winpthreads") == "MIT AND BSD-3-Clause" and
          [e["licenseId"] for e in doc.get("hasExtractedLicensingInfos", [])] ==
          ["LicenseRef-mingw-w64-public-domain"], licences)


def dpkg_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True).stdout


tools = {packages[a]["name"]: packages[a]["versionInfo"] for a, t, b in relations if t == "BUILD_TOOL_OF"}
arch = "i686" if "win32" in doc["name"] else "x86-64"
needed = {"gcc-mingw-w64-%s-win32" % arch, "g++-mingw-w64-%s-posix" % arch, "binutils-mingw-w64-%s" % arch,
          "llvm-14", "cmake"}
check("the toolchain as the Debian packages give it", needed <= set(tools) and
      all(v == dpkg_version(n) for n, v in tools.items()), tools)
tests = {packages[a]["name"]: packages[a]["comment"] for a, t, b in relations if t == "TEST_TOOL_OF"}
check("Wine, googletest and snmpd marked as the tests' alone, not shipped",
      sorted(tests) == ["googletest", "snmpd", "wine"] and
      all(c == "Not shipped: the tests use it" for c in tests.values()), tests)

sys.exit(1 if failures else 0)
