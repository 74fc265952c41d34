#!/usr/bin/env python3
"""What Explorer and the installed-programs list read from the Windows executables: the program's
icon (every size from 16 to 256 px), its version information (Korean, the version CMake gives),
the manifest (per-monitor DPI awareness, the common controls), and each file's bitness.

    windows_resources.py <version> <exe:machine>...
e.g. windows_resources.py 1.1.0 vorun_backup.exe:x86_64 setup.exe:i386:installer
A file marked "installer" is checked for its icon and bitness only (NSIS writes its own version
block and manifest). Exits non-zero, saying what is wrong, on the first file that fails.
"""
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
MACHINES = {0x14C: "i386", 0x8664: "x86_64"}


class Pe:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise ValueError("not a Windows executable")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE header")
        machine, sections, _, _, _, opt_size, _ = struct.unpack_from("<HHIIIHH", d, pe + 4)
        self.machine = MACHINES.get(machine, hex(machine))
        opt = pe + 24
        magic = struct.unpack_from("<H", d, opt)[0]
        dirs = opt + (96 if magic == 0x10B else 112)
        self.rsrc_rva, _ = struct.unpack_from("<II", d, dirs + 2 * 8)
        self.sections = []
        at = opt + opt_size
        for i in range(sections):
            _, vsize, rva, rawsize, rawptr = struct.unpack_from("<8sIIII", d, at + 40 * i)
            self.sections.append((rva, max(vsize, rawsize), rawptr))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("address %#x outside the sections" % rva)

    def resources(self):
        """{type: {name: bytes}} of the first language of each."""
        if not self.rsrc_rva:
            return {}
        base = self.offset(self.rsrc_rva)
        d = self.data

        def entries(at):
            named, ids = struct.unpack_from("<HH", d, base + at + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", d, base + at + 16 + 8 * i)
                yield name, target

        out = {}
        for kind, t1 in entries(0):
            out[kind] = {}
            for name, t2 in entries(t1 & 0x7FFFFFFF):
                _, t3 = next(entries(t2 & 0x7FFFFFFF))
                rva, size = struct.unpack_from("<II", d, base + t3)
                start = self.offset(rva)
                out[kind][name] = d[start:start + size]
        return out


def version_strings(block):
    """The StringFileInfo values of a VS_VERSIONINFO block."""
    strings = {}

    def walk(at, end):
        while at < end:
            length, value_len, kind = struct.unpack_from("<HHH", block, at)
            if length == 0:
                break
            key_end = block.index(b"\0\0", at + 6)
            while (key_end - at) % 2:
                key_end = block.index(b"\0\0", key_end + 1)
            key = block[at + 6:key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            if kind == 1 and value_len and key not in ("StringFileInfo", "VarFileInfo"):
                strings[key] = block[value_at:value_at + 2 * value_len].decode("utf-16-le").rstrip("\0")
            if key in ("VS_VERSION_INFO", "StringFileInfo") or (len(key) == 8 and key.isalnum() and kind == 1 and value_len == 0):
                child = value_at + (value_len if key == "VS_VERSION_INFO" else 0)
                walk((child + 3) & ~3, at + length)
            at = (at + length + 3) & ~3
    walk(0, len(block))
    return strings


def check(path, machine, version, installer):
    pe = Pe(path)
    if pe.machine != machine:
        return "%s is a %s program, not %s" % (path, pe.machine, machine)
    res = pe.resources()
    groups = res.get(RT_GROUP_ICON, {})
    if not groups:
        return "%s has no icon" % path
    first = groups[min(groups)]
    count = struct.unpack_from("<H", first, 4)[0]
    sizes = sorted((w or 256) for w, in (struct.unpack_from("<B", first, 6 + 14 * i) for i in range(count)))
    wanted = [16, 32, 48, 256] if installer else [16, 20, 24, 32, 40, 48, 64, 96, 128, 256]
    missing = [s for s in wanted if s not in sizes]
    if missing:
        return "%s's icon lacks the sizes %s (has %s)" % (path, missing, sizes)
    if installer:
        return None
    info = res.get(RT_VERSION, {})
    if not info:
        return "%s has no version information" % path
    strings = version_strings(next(iter(info.values())))
    for key, want in (("FileVersion", version), ("ProductVersion", version),
                      ("FileDescription", "(주)Vorun 백업 유틸리티"), ("OriginalFilename", "vorun_backup.exe")):
        if strings.get(key) != want:
            return "%s: %s is %r, not %r" % (path, key, strings.get(key), want)
    manifests = res.get(RT_MANIFEST, {})
    if 1 not in manifests:
        return "%s has no manifest for its process" % path
    manifest = manifests[1].decode("utf-8")
    for needed in ("PerMonitorV2", "Microsoft.Windows.Common-Controls"):
        if needed not in manifest:
            return "%s's manifest lacks %s" % (path, needed)
    return None


def main(argv):
    version = argv[1]
    for arg in argv[2:]:
        parts = arg.split(":")
        problem = check(parts[0], parts[1], version, len(parts) > 2 and parts[2] == "installer")
        if problem:
            print("windows_resources: " + problem)
            return 1
        print("windows_resources: %s: %s, icon, version %s%s" % (parts[0], parts[1], version,
                                                              "" if len(parts) > 2 else ", manifest"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
