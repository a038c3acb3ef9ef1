#!/usr/bin/env python3
"""Checks built Windows programs against the rules Windows applies and Wine
does not: the embedded manifest (parsed, with its required elements and
attributes, four-part versions and known namespaces), the version resource
and its strings, the subsystem version, a link time stamp of zero (builds
that repeat) and, with --icon, the application icon's images.

    check_exe.py --version 1.5.0 [--icon] PROGRAM.exe...
    check_exe.py --version 1.5.0 --manifest FILE    (a manifest on its own)

Prints one line per program; exits 1, saying why, at the first program
that breaks a rule."""
import argparse
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V2 = "urn:schemas-microsoft-com:asm.v2"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"
WINDOWS_SETTINGS = {f"http://schemas.microsoft.com/SMI/{year}/WindowsSettings"
                    for year in (2005, 2011, 2013, 2016, 2017, 2019, 2020)}
KNOWN_NAMESPACES = {ASM_V1, ASM_V2, ASM_V3, COMPATIBILITY} | WINDOWS_SETTINGS
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Windows Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


class Broken(Exception):
    pass


def need(condition, why):
    if not condition:
        raise Broken(why)


def four_part(version, what):
    need(re.fullmatch(r"\d+\.\d+\.\d+\.\d+", version or ""),
         f"{what} {version!r} is not a four-part version")
    need(all(int(part) <= 65535 for part in version.split(".")),
         f"{what} {version!r} has a part above 65535")


def split(tag):
    namespace, _, name = tag[1:].partition("}") if tag.startswith("{") else ("", "", tag)
    return namespace, name


def check_manifest(text, version):
    """Windows refuses to start a program whose manifest breaks these rules
    ("the side-by-side configuration is incorrect")."""
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        raise Broken(f"the manifest is no well-formed XML: {e}")
    need(root.tag == f"{{{ASM_V1}}}assembly", f"the manifest's root is {root.tag}, not asm.v1 assembly")
    need(root.get("manifestVersion") == "1.0", "the manifest has no manifestVersion=\"1.0\"")
    for element in root.iter():
        namespace, _ = split(element.tag)
        need(namespace in KNOWN_NAMESPACES, f"unknown namespace {namespace!r} in the manifest")
    identity = root.find(f"{{{ASM_V1}}}assemblyIdentity")
    need(identity is not None, "the manifest has no assemblyIdentity")
    for attribute in ("type", "name", "version"):
        need(identity.get(attribute), f"the assemblyIdentity has no {attribute}")
    need(identity.get("type") == "win32", "the assemblyIdentity's type is not win32")
    four_part(identity.get("version"), "the assemblyIdentity's version")
    need(identity.get("version") == version + ".0",
         f"the assemblyIdentity's version {identity.get('version')} is not the project's {version}.0")
    for dependent in root.iter(f"{{{ASM_V1}}}dependentAssembly"):
        needed = dependent.find(f"{{{ASM_V1}}}assemblyIdentity")
        need(needed is not None, "a dependentAssembly names no assembly")
        for attribute in ("type", "name", "version", "publicKeyToken"):
            need(needed.get(attribute), f"the dependency {needed.get('name')} has no {attribute}")
        four_part(needed.get("version"), f"the dependency {needed.get('name')}'s version")
        if needed.get("name") == "Microsoft.Windows.Common-Controls":
            need(needed.get("version") == "6.0.0.0", "the common controls asked for are not 6.0.0.0")
            need(needed.get("publicKeyToken") == "6595b64144ccf1df",
                 "the common controls' publicKeyToken is wrong")
    levels = [e for e in root.iter() if split(e.tag)[1] == "requestedExecutionLevel"]
    need(len(levels) == 1, "the manifest asks for no execution level (trustInfo)")
    need(split(levels[0].tag)[0] in (ASM_V2, ASM_V3), "the execution level is outside trustInfo's namespace")
    need(levels[0].get("level") == "asInvoker", f"the execution level is {levels[0].get('level')}, not asInvoker")
    need(levels[0].get("uiAccess", "false") in ("true", "false"), "uiAccess is neither true nor false")
    systems = [e.get("Id") for e in root.iter(f"{{{COMPATIBILITY}}}supportedOS")]
    for system in systems:
        need(system in SUPPORTED_OS, f"unknown supportedOS Id {system}")
    for wanted in ("Windows 7", "Windows 8", "Windows 8.1", "Windows 10 and 11"):
        need(wanted in [SUPPORTED_OS[s] for s in systems], f"the manifest does not declare {wanted}")
    need(any(split(e.tag)[1] == "longPathAware" for e in root.iter()),
         "the manifest does not declare longPathAware: paths stop at 260 characters")
    for element in root.iter():
        namespace, name = split(element.tag)
        if name == "dpiAware":
            need(namespace in WINDOWS_SETTINGS, "dpiAware is outside the WindowsSettings namespaces")
            need((element.text or "").strip().lower() in ("true", "false", "true/pm", "per monitor"),
                 f"dpiAware {element.text!r} is none of Windows' values")
        if name == "longPathAware":
            need(namespace == "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                 "longPathAware is outside the 2016 WindowsSettings namespace")
            need((element.text or "").strip().lower() == "true", "longPathAware is not true")
        if name == "dpiAwareness":
            values = [v.strip().lower() for v in (element.text or "").split(",")]
            need(all(v in ("unaware", "system", "permonitor", "permonitorv2") for v in values),
                 f"dpiAwareness {element.text!r} is none of Windows' values")


class Pe:
    def __init__(self, data):
        self.data = data
        need(data[:2] == b"MZ", "no MZ header")
        nt = struct.unpack_from("<I", data, 0x3C)[0]
        need(data[nt:nt + 4] == b"PE\0\0", "no PE signature")
        self.time_stamp = struct.unpack_from("<I", data, nt + 8)[0]
        self.machine = struct.unpack_from("<H", data, nt + 4)[0]
        self.characteristics = struct.unpack_from("<H", data, nt + 22)[0]
        sections, optional_size = struct.unpack_from("<H", data, nt + 6)[0], struct.unpack_from(
            "<H", data, nt + 20)[0]
        optional = nt + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.subsystem_version = struct.unpack_from("<HH", data, optional + 48)
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.resource_rva = struct.unpack_from("<I", data, directories + 8 * 2)[0]
        self.import_rva = struct.unpack_from("<I", data, directories + 8 * 1)[0]
        table = optional + optional_size
        self.sections = [struct.unpack_from("<IIII", data, table + 40 * i + 8) for i in range(sections)]

    def imports(self):
        """The names of the DLLs the program imports, lower case."""
        names, at = [], self.offset(self.import_rva) if self.import_rva else None
        while at is not None:
            descriptor = struct.unpack_from("<IIIII", self.data, at)
            if not any(descriptor):
                break
            name = self.offset(descriptor[3])
            names.append(self.data[name:self.data.index(b"\0", name)].decode("ascii").lower())
            at += 20
        return names

    def offset(self, rva):
        for size, address, raw_size, raw_pointer in self.sections:
            if address <= rva < address + max(size, raw_size):
                return raw_pointer + rva - address
        raise Broken(f"RVA {rva:#x} lies in no section")

    def resources(self):
        """{(type, id): bytes} of the resource tree's first language each."""
        need(self.resource_rva != 0, "no resources")
        base = self.offset(self.resource_rva)
        found = {}

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, base + at + 12)
            for i in range(named + ids):
                yield struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)

        for kind, types in entries(0):
            for ident, names in entries(types & 0x7FFFFFFF):
                _, language = next(entries(names & 0x7FFFFFFF))
                rva, size = struct.unpack_from("<II", self.data, base + (language & 0x7FFFFFFF))
                at = self.offset(rva)
                found[(kind, ident)] = self.data[at:at + size]
        return found


def version_strings(block):
    """The fixed version numbers and the strings of a VS_VERSIONINFO."""
    def walk(at, end, out):
        while at + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", block, at)
            if length == 0:
                break
            key_end = at + 6
            while block[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = block[at + 6:key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            value_size = value_length * 2 if kind == 1 else value_length
            if kind == 1 and value_length:
                out[key] = block[value_at:value_at + value_size].decode("utf-16-le").rstrip("\0")
            elif key == "VS_VERSION_INFO":
                out[key] = block[value_at:value_at + value_size]
            walk((value_at + value_size + 3) & ~3, at + length, out)
            at = (at + length + 3) & ~3
        return out

    found = walk(0, len(block), {})
    need("VS_VERSION_INFO" in found, "the version resource is no VS_VERSIONINFO")
    fixed = found.pop("VS_VERSION_INFO")
    need(len(fixed) >= 52 and struct.unpack_from("<I", fixed, 0)[0] == 0xFEEF04BD,
         "the version resource has no VS_FIXEDFILEINFO")
    ms, ls = struct.unpack_from("<II", fixed, 8)
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), found


# Windows' Known DLLs (HKLM\\System\\CurrentControlSet\\Control\\Session
# Manager\\KnownDLLs, Windows 7 to 11), loaded from the system folder alone.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "gdi32.dll",
    "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll",
    "normaliz.dll", "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll",
    "sechost.dll", "setupapi.dll", "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
    "wldap32.dll", "ws2_32.dll",
}


def check_program(path, version, icon):
    pe = Pe(open(path, "rb").read())
    need(pe.subsystem_version == (6, 0), f"subsystem version {pe.subsystem_version}, not 6.0")
    need(pe.time_stamp == 0, f"a link time stamp ({pe.time_stamp:#x}): builds would not repeat")
    # IMAGE_FILE_LARGE_ADDRESS_AWARE: on 64-bit Windows a 32-bit program
    # then has 4 GB of address space for the mapping of a large module.
    need(pe.machine != 0x14C or pe.characteristics & 0x20,
         "a 32-bit program that is not large address aware (2 GB for its mappings)")
    # Only DLLs that Windows loads from its own folder whatever lies beside
    # the program (the Known DLLs, and what they import): no DLL planted
    # beside the program (a Downloads folder, an unpacked zip) is loaded.
    # Not even the common controls: they come from the side-by-side store,
    # and what they import (uxtheme, version) the loader would look for
    # beside the program first; they are loaded when first called, once the
    # program has limited DLLs to the system folder.
    for name in pe.imports():
        need(name in KNOWN_DLLS,
             f"imports {name}, which Windows would look for beside the program, or whose own"
             " imports it would")
    resources = pe.resources()
    need((RT_MANIFEST, 1) in resources, "no manifest (RT_MANIFEST 1)")
    check_manifest(resources[(RT_MANIFEST, 1)], version)
    need((RT_VERSION, 1) in resources, "no version resource")
    numbers, strings = version_strings(resources[(RT_VERSION, 1)])
    wanted = tuple(int(p) for p in version.split(".")) + (0,)
    need(numbers == wanted, f"the fixed file version {numbers} is not {wanted}")
    for key in ("FileVersion", "ProductVersion"):
        need(strings.get(key) == version, f"{key} {strings.get(key)!r} is not {version}")
    for key in ("FileDescription", "ProductName", "LegalCopyright", "CompanyName"):
        need(strings.get(key), f"the version resource has no {key}")
    need(strings.get("OriginalFilename") == os.path.basename(path),
         f"OriginalFilename {strings.get('OriginalFilename')!r} is not {os.path.basename(path)}")
    if icon:
        group = resources.get((RT_GROUP_ICON, 1))
        need(group is not None, "no application icon (icon group 1)")
        count = struct.unpack_from("<H", group, 4)[0]
        images = [struct.unpack_from("<BBBBHH", group, 6 + 14 * i) for i in range(count)]
        sizes = {(w or 256, bits) for w, _, _, _, _, bits in images}
        need((32, 4) in sizes, "the icon has no 32 x 32 image in 16 colours")
        # The sizes Windows picks from 100 to 200 % scaling, so that it never
        # stretches a neighbour.
        for size in (16, 20, 24, 32, 40, 48, 64, 256):
            need((size, 32) in sizes, f"the icon has no {size} x {size} image of 32 bits")
    return strings


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--icon", action="store_true")
    parser.add_argument("--manifest")
    parser.add_argument("programs", nargs="*")
    args = parser.parse_args()
    try:
        if args.manifest:
            check_manifest(open(args.manifest, "rb").read(), args.version)
            print(f"{args.manifest}: a manifest Windows accepts")
        for program in args.programs:
            strings = check_program(program, args.version, args.icon)
            print(f"{program}: manifest, version {strings['FileVersion']}, subsystem 6.0, "
                  f"no time stamp{', icons' if args.icon else ''}: as Windows wants them")
    except Broken as e:
        print(f"{args.manifest or program}: {e}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
