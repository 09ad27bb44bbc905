#!/usr/bin/env python3
"""Writes the SPDX 2.3 bill of materials of one installed release folder.

    write-sbom.py --out FILE --root DIR --name NAME --version V --arch ARCH
                  --epoch SECONDS [--binary bin/F=MODEL]... [--debug-dir DIR]
                  [--compiler MODEL=CC,CXX]... [--build-tool PATH]...
                  [--test-tool PACKAGE]... [--objdump PATH] [--nm PATH]
                  FILE...

FILE... are the shipped files, relative to --root. For each it gives the
SHA-1 and SHA-256, and for each program or DLL the DLLs it imports (a system
DLL as a package of its own, marked as not shipped) and what is linked into
it statically: libgcc and libstdc++ (GPL-3.0-or-later WITH
GCC-exception-3.1), the mingw-w64 runtime, winpthreads. MODEL is the thread
model a binary was built with (win32 or posix): its compiler pair (--compiler)
says where those libraries come from, and the binary's symbols, read from
its debug file in --debug-dir, which of them it holds. The toolchain versions
are those of the Debian packages that own the build tools. The document's
time is --epoch: the same inputs give the same bytes.
"""
import argparse
import functools
import hashlib
import json
import os
import re
import subprocess
import sys
import time
import uuid

NOT_SHIPPED = "Not shipped: "


def run(command):
    try:
        return subprocess.run(command, capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return ""


OWNERS = {}


def find_owners(paths):
    """Learns the Debian package owning each of `paths`, with one dpkg query
    for all of them (each query reads dpkg's whole file list)."""
    real = sorted({os.path.realpath(p) for p in paths if p} - set(OWNERS))
    if not real:
        return
    found = {}
    for line in run(["dpkg-query", "-S"] + real).splitlines():
        if ": " in line and not line.startswith("diversion"):
            package, path = line.split(": ", 1)
            found[path.strip()] = package.split(",")[0].strip()
    versions = {}
    if found:
        for line in run(["dpkg-query", "-W", "-f=${Package} ${Version}\n"] + sorted(set(found.values()))).splitlines():
            name, _, version = line.partition(" ")
            versions[name] = version
    for path in real:
        package = found.get(path)
        OWNERS[path] = (package, versions.get(package.split(":")[0], "NOASSERTION")) if package else None


def owning_package(path):
    """(package, version) of the Debian package that owns `path`, or None."""
    find_owners([path])
    return OWNERS[os.path.realpath(path)]


@functools.lru_cache(maxsize=None)
def installed_version(package):
    version = run(["dpkg-query", "-W", "-f=${Version}", package]).strip()
    return version or "NOASSERTION"


def spdx_id(kind, text, taken):
    text = text.replace("++", "xx")
    base = "SPDXRef-%s-%s" % (kind, re.sub(r"[^A-Za-z0-9.]+", "-", text).strip("-"))
    candidate, n = base, 2
    while candidate in taken:
        candidate, n = "%s-%d" % (base, n), n + 1
    taken.add(candidate)
    return candidate


def file_type(name):
    lower = name.lower()
    if lower.endswith((".dll", ".exe", ".debug")):
        return ["BINARY"]
    if lower.endswith((".lib", ".a")):
        return ["ARCHIVE"]
    if lower.endswith((".c", ".cpp", ".h", ".hpp")):
        return ["SOURCE"]
    if lower.endswith(".md") or os.path.basename(name) in ("LICENSE", "CHANGELOG.md"):
        return ["DOCUMENTATION"]
    return ["TEXT"]


def imported_dlls(objdump, path):
    text = run([objdump, "-p", path])
    return sorted({m.group(1) for m in re.finditer(r"^\s*DLL Name: (\S+)", text, re.M)}, key=str.lower)


# What the static pieces are, told by symbols they leave in a binary.
STATIC_PIECES = [
    # key, name, licence, symbol pattern (None: every binary GCC links)
    ("libgcc", "libgcc", "GPL-3.0-or-later WITH GCC-exception-3.1", None),
    ("libstdcxx", "libstdc++", "GPL-3.0-or-later WITH GCC-exception-3.1",
     re.compile(r"^_?(__gxx_personality|__cxa_|_ZNSt|_ZSt|_ZNKSt)")),
    ("crt", "mingw-w64 runtime", "ZPL-2.1 AND LicenseRef-mingw-w64-public-domain", None),
    ("winpthreads", "winpthreads", "MIT AND BSD-3-Clause", re.compile(r"^_?_?pthread_")),
]
PIECE_FILES = {"libgcc": ("cc", "-print-libgcc-file-name"), "libstdcxx": ("cxx", "-print-file-name=libstdc++.a"),
               "crt": ("cc", "-print-file-name=libmingwex.a"), "winpthreads": ("cc", "-print-file-name=libwinpthread.a")}
PUBLIC_DOMAIN = {
    "licenseId": "LicenseRef-mingw-w64-public-domain",
    "name": "mingw-w64 runtime: public domain",
    "extractedText": "The mingw-w64 runtime files that carry no licence of their own are in the public domain "
                     "(mingw-w64's COPYING.MinGW-w64-runtime; Debian's /usr/share/doc/mingw-w64-common/copyright "
                     "lists the licence of every file).",
}


@functools.lru_cache(maxsize=None)
def library_path(driver, query):
    return run([driver, query]).strip()


def symbols(nm, path):
    return [line.split()[-1] for line in run([nm, path]).splitlines() if line.split()]


def main():
    parser = argparse.ArgumentParser()
    for option in ("--out", "--root", "--name", "--version", "--arch", "--epoch"):
        parser.add_argument(option, required=True)
    parser.add_argument("--binary", action="append", default=[])
    parser.add_argument("--compiler", action="append", default=[])
    parser.add_argument("--build-tool", action="append", default=[])
    parser.add_argument("--test-tool", action="append", default=[])
    parser.add_argument("--debug-dir")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()

    models = dict(entry.split("=", 1) for entry in args.binary)
    compilers = {}
    for entry in args.compiler:
        model, pair = entry.split("=", 1)
        cc, cxx = pair.split(",", 1)
        compilers[model] = {"cc": cc, "cxx": cxx}

    find_owners(args.build_tool + [library_path(c[driver], query) for c in compilers.values()
                                   for driver, query in PIECE_FILES.values()])

    taken = {"SPDXRef-DOCUMENT"}
    product_id = spdx_id("Package", "xodvnt", taken)
    files, relationships, packages = [], [], {}
    licences = set()

    def package(key, record):
        if key not in packages:
            record["SPDXID"] = spdx_id("Package", key, taken)
            packages[key] = record
        return packages[key]["SPDXID"]

    shipped_names = {os.path.basename(f).lower(): f for f in args.files}
    file_ids = {}
    for name in sorted(args.files):
        file_ids[name] = spdx_id("File", name, taken)
    sha1s = []
    for name in sorted(args.files):
        path = os.path.join(args.root, name)
        with open(path, "rb") as f:
            data = f.read()
        sha1 = hashlib.sha1(data).hexdigest()
        sha1s.append(sha1)
        record = {
            "fileName": "./" + name,
            "SPDXID": file_ids[name],
            "fileTypes": file_type(name),
            "checksums": [{"algorithm": "SHA1", "checksumValue": sha1},
                          {"algorithm": "SHA256", "checksumValue": hashlib.sha256(data).hexdigest()}],
            "licenseConcluded": "MIT",
            "copyrightText": "Copyright (c) The XODVNT authors",
        }
        relationships.append((product_id, "CONTAINS", file_ids[name]))
        if name.lower().endswith(".debug"):
            record["comment"] = "Debug information of ./%s, found by its .gnu_debuglink" % name[:-len(".debug")]
        elif name.lower().endswith((".dll", ".exe")):
            imports = imported_dlls(args.objdump, path)
            record["comment"] = "Imports " + (", ".join(imports) if imports else "no DLL")
            for dll in imports:
                if dll.lower() in shipped_names:
                    relationships.append((file_ids[name], "DYNAMIC_LINK", file_ids[shipped_names[dll.lower()]]))
                else:
                    target = package("System-" + dll.lower(), {
                        "name": dll, "versionInfo": "NOASSERTION", "supplier": "Organization: Microsoft Corporation",
                        "downloadLocation": "NOASSERTION", "filesAnalyzed": False,
                        "licenseConcluded": "NOASSERTION", "licenseDeclared": "NOASSERTION",
                        "copyrightText": "NOASSERTION", "primaryPackagePurpose": "OPERATING-SYSTEM",
                        "comment": NOT_SHIPPED + "a DLL of Windows itself, imported at load time"})
                    relationships.append((file_ids[name], "DYNAMIC_LINK", target))
            model = models.get(name)
            debug = os.path.join(args.debug_dir or "", os.path.basename(name) + ".debug")
            if model in compilers and os.path.isfile(debug):
                held = symbols(args.nm, debug)
                parts = ["MIT"]
                for key, title, licence, pattern in STATIC_PIECES:
                    if pattern and not any(pattern.match(s) for s in held):
                        continue
                    driver_key, query = PIECE_FILES[key]
                    library = library_path(compilers[model][driver_key], query)
                    owner = owning_package(library) if library else None
                    version = owner[1] if owner else "NOASSERTION"
                    source = ("Debian package %s %s, %s" % (owner[0], owner[1], os.path.basename(library))
                              if owner else "NOASSERTION")
                    target = package("%s-%s" % (key, model), {
                        "name": title, "versionInfo": version, "downloadLocation": "NOASSERTION",
                        "filesAnalyzed": False, "licenseConcluded": licence, "licenseDeclared": licence,
                        "copyrightText": "NOASSERTION", "primaryPackagePurpose": "LIBRARY",
                        "sourceInfo": source,
                        "comment": "Linked statically into the binaries built with the %s thread model" % model})
                    relationships.append((file_ids[name], "STATIC_LINK", target))
                    term = "(%s)" % licence if " AND " in licence else licence
                    if term not in parts:
                        parts.append(term)
                    licences.add(licence)
                record["licenseConcluded"] = " AND ".join(parts)
        files.append(record)

    for tool in sorted(set(args.build_tool)):
        owner = owning_package(tool)
        if owner:
            target = package("Tool-" + owner[0], {
                "name": owner[0], "versionInfo": owner[1], "supplier": "Organization: Debian",
                "downloadLocation": "NOASSERTION", "filesAnalyzed": False,
                "licenseConcluded": "NOASSERTION", "licenseDeclared": "NOASSERTION",
                "copyrightText": "NOASSERTION", "primaryPackagePurpose": "APPLICATION",
                "comment": NOT_SHIPPED + "the build used it (%s)" % os.path.basename(tool)})
            relationships.append((target, "BUILD_TOOL_OF", product_id))
    for tool in sorted(set(args.test_tool)):
        target = package("Test-" + tool, {
            "name": tool, "versionInfo": installed_version(tool), "supplier": "Organization: Debian",
            "downloadLocation": "NOASSERTION", "filesAnalyzed": False,
            "licenseConcluded": "NOASSERTION", "licenseDeclared": "NOASSERTION",
            "copyrightText": "NOASSERTION", "primaryPackagePurpose": "APPLICATION",
            "comment": NOT_SHIPPED + "the tests use it"})
        relationships.append((target, "TEST_TOOL_OF", product_id))

    code = hashlib.sha1("".join(sorted(sha1s)).encode()).hexdigest()
    product = {
        "name": "xodvnt", "SPDXID": product_id, "versionInfo": args.version,
        "supplier": "Organization: The XODVNT authors", "downloadLocation": "NOASSERTION",
        "filesAnalyzed": True, "packageVerificationCode": {"packageVerificationCodeValue": code},
        "licenseConcluded": "MIT", "licenseDeclared": "MIT", "licenseInfoFromFiles": ["MIT"],
        "copyrightText": "Copyright (c) The XODVNT authors", "primaryPackagePurpose": "LIBRARY",
        "comment": "The %s archive for %s Windows" % (args.name, args.arch),
    }
    created = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(args.epoch)))
    namespace = uuid.uuid5(uuid.NAMESPACE_URL, "xodvnt/%s/%s" % (args.name, code))
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": args.name,
        "documentNamespace": "https://spdx.org/spdxdocs/%s-%s" % (args.name, namespace),
        "creationInfo": {"created": created,
                         "creators": ["Organization: The XODVNT authors", "Tool: xodvnt-write-sbom"]},
        "documentDescribes": [product_id],
        "packages": [product] + [packages[k] for k in sorted(packages)],
        "files": files,
        "relationships": [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                           "relatedSpdxElement": product_id}] +
                         [{"spdxElementId": a, "relationshipType": t, "relatedSpdxElement": b}
                          for a, t, b in relationships],
    }
    if any("LicenseRef-mingw-w64-public-domain" in licence for licence in licences):
        document["hasExtractedLicensingInfos"] = [PUBLIC_DOMAIN]
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        json.dump(document, f, indent=2, ensure_ascii=False)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
