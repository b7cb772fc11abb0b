#!/usr/bin/env python3
"""Checks every shipped file of a build folder's bin/ for what the build must
give it: the hardening flags of its header, a reproducible header (no link
time), the stack protector, its manifest and its version block, and no
import it should not have. Prints one line per fault; exit code 1 on any.
Usage: check_hardening.py FOLDER..."""
import os
import struct
import sys
import xml.etree.ElementTree as ElementTree

from pe_file import RT_MANIFEST, RT_VERSION, PeFile

HERE = os.path.dirname(os.path.abspath(__file__))
SUITE_VERSION = open(os.path.join(HERE, "..", "VERSION")).read().split()[0]
SUITE_VERSION = ".".join((SUITE_VERSION.split(".") + ["0"] * 4)[:4])

# Prefixes of the manifest paths below.
NAMESPACES = {
    "v1": "urn:schemas-microsoft-com:asm.v1",
    "v3": "urn:schemas-microsoft-com:asm.v3",
    "compatibility": "urn:schemas-microsoft-com:compatibility.v1",
    "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
    "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
}

# What a manifest declares, each as a path (ElementTree's XPath subset, from
# the assembly element) that must find an element. A new declaration that a
# program's manifest must carry is one more entry in its list below.
def execution_level(level):
    return ("v3:trustInfo/v3:security/v3:requestedPrivileges/"
            f"v3:requestedExecutionLevel[@level='{level}'][@uiAccess='false']")


COMMON_CONTROLS = ("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity"
                   "[@name='Microsoft.Windows.Common-Controls'][@version='6.0.0.0']")
VISTA = "compatibility:compatibility/compatibility:application/compatibility:supportedOS[@Id='{e2011457-1546-43c5-a5fe-008deee3d3f0}']"
WINDOWS_7 = "compatibility:compatibility/compatibility:application/compatibility:supportedOS[@Id='{35138b9a-5d96-4fbd-8e2d-a2440225f93a}']"

# Per-monitor (v2) DPI awareness, with the system's DPI where Windows knows no v2.
DPI_AWARE = ["v3:application/v3:windowsSettings/ws2005:dpiAware[.='true']",
             "v3:application/v3:windowsSettings/ws2016:dpiAwareness[.='PerMonitorV2, System']"]

ADMINISTRATOR_PROGRAM = [execution_level("requireAdministrator"), COMMON_CONTROLS, VISTA, WINDOWS_7] + DPI_AWARE
USER_PROGRAM = [execution_level("asInvoker"), VISTA, WINDOWS_7]

# Every shipped file: its manifest (None for a language module, which has
# none) and the version its version block carries. The four programs keep
# their own versions; the packer and the language modules carry the suite's.
SHIPPED = {
    "Setup.exe": {"manifest": ADMINISTRATOR_PROGRAM, "version": "1.0.0.0"},
    "Erasor.exe": {"manifest": ADMINISTRATOR_PROGRAM, "version": "7.0.0.0"},
    "Unpack.exe": {"manifest": ADMINISTRATOR_PROGRAM, "version": "1.0.0.0"},
    "Runcheck.exe": {"manifest": USER_PROGRAM + DPI_AWARE, "version": "5.0.0.0"},
    "Pack.exe": {"manifest": USER_PROGRAM, "version": SUITE_VERSION},
    "Setup.ENU": {"manifest": None, "version": SUITE_VERSION},
    "Erasor.ENU": {"manifest": None, "version": SUITE_VERSION},
}

IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_FILE_DLL = 0x2000
MACHINE_I386, MACHINE_AMD64 = 0x14C, 0x8664
HIGH_ENTROPY_VA, DYNAMIC_BASE, NX_COMPAT, NO_SEH, TERMINAL_SERVER_AWARE = 0x20, 0x40, 0x100, 0x400, 0x8000
SECTION_EXECUTE, SECTION_WRITE = 0x20000000, 0x80000000
VFT_APP, VFT_DLL = 1, 2
# libssp's report of a smashed stack, linked with the protector.
PROTECTOR_MARKER = b"*** stack smashing detected ***"
# Libraries of the toolchain's runtime: each must be linked in (-static), never imported.
RUNTIME_LIBRARIES = ("libssp", "libgcc", "libstdc++", "libwinpthread", "zlib")


def version_nodes(data, at=0):
    """A version resource's tree: (key, value, children) with text values as str."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    size = value_length * 2 if kind == 1 else value_length
    value = data[position:position + size]
    if kind == 1:
        value = value.decode("utf-16-le").rstrip("\0")
    position = (position + size + 3) & ~3
    children = []
    while position < end:
        child = version_nodes(data, position)
        children.append(child[:3])
        position = (position + child[3] + 3) & ~3
    return key, value, children, length


def check_version_block(block, expected, module):
    faults = []
    key, fixed, children, _ = version_nodes(block)
    if key != "VS_VERSION_INFO" or len(fixed) < 52 or struct.unpack_from("<I", fixed)[0] != 0xFEEF04BD:
        return ["the version block has no fixed file information"]
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", fixed, 8)
    file_type = struct.unpack_from("<I", fixed, 36)[0]
    numbers = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    strings = {}
    for child_key, _, tables in children:
        if child_key == "StringFileInfo" and tables:
            strings = {entry_key: entry_value for entry_key, entry_value, _ in tables[0][2]}
    for field, number in (("FileVersion", numbers(file_ms, file_ls)), ("ProductVersion", numbers(product_ms, product_ls))):
        if number != expected:
            faults.append(f"the version block's fixed {field} is {number}, not {expected}")
        if strings.get(field) != expected:
            faults.append(f"the version block's {field} text is {strings.get(field)!r}, not {expected!r}")
    if file_type != (VFT_DLL if module else VFT_APP):
        faults.append(f"the version block's file type is {file_type}")
    for field in ("CompanyName", "LegalTrademarks"):
        if strings.get(field) != "Kestrel":
            faults.append(f"the version block's {field} is {strings.get(field)!r}, not 'Kestrel'")
    if not strings.get("FileDescription"):
        faults.append("the version block has no FileDescription")
    return faults


def check_manifest(manifest, expected):
    try:
        root = ElementTree.fromstring(manifest)
    except ElementTree.ParseError as error:
        return [f"the manifest is no XML: {error}"]
    if root.tag != "{urn:schemas-microsoft-com:asm.v1}assembly":
        return [f"the manifest's root is {root.tag}"]
    return [f"the manifest lacks {path}" for path in expected if root.find(path, NAMESPACES) is None]


def check_file(path, expected):
    pe = PeFile(path)
    name = os.path.basename(path)
    module = expected["manifest"] is None
    faults = []
    flags = pe.dll_characteristics
    required = {"DYNAMIC_BASE": DYNAMIC_BASE, "NX_COMPAT": NX_COMPAT}
    if pe.machine == MACHINE_I386:
        required["NO_SEH"] = NO_SEH
    elif pe.machine == MACHINE_AMD64:
        required["HIGH_ENTROPY_VA"] = HIGH_ENTROPY_VA
    else:
        faults.append(f"machine {pe.machine:#x} is neither i386 nor x86_64")
    if not module:
        required["TERMINAL_SERVER_AWARE"] = TERMINAL_SERVER_AWARE
    faults += [f"{flag} is not set" for flag, bit in required.items() if not flags & bit]
    if bool(pe.characteristics & IMAGE_FILE_DLL) != module:
        faults.append("is a library" if not module else "is not a library")
    if pe.os_version != (6, 0) or pe.subsystem_version != (6, 0):
        faults.append(f"OS version {pe.os_version} and subsystem version {pe.subsystem_version}, not 6.0")
    if pe.link_time != 0:
        faults.append(f"the header carries a link time ({pe.link_time}), so no two builds are the same")
    if pe.checksum != pe.computed_checksum():
        faults.append(f"checksum {pe.checksum:#x}, the file gives {pe.computed_checksum():#x}")
    faults += [f"section {section} is writable and executable" for section, _, _, _, section_flags in pe.sections
               if section_flags & SECTION_EXECUTE and section_flags & SECTION_WRITE]

    imports = pe.imports()
    libraries = sorted({library for library, _ in imports})
    faults += [f"imports {library} of the toolchain's runtime instead of linking it in" for library in libraries
               if library.startswith(RUNTIME_LIBRARIES)]
    if module:
        if imports:
            faults.append(f"a resource-only module imports {', '.join(libraries)}")
        if pe.entry_point:
            faults.append("a resource-only module has an entry point")
    else:
        if pe.characteristics & IMAGE_FILE_RELOCS_STRIPPED or pe.directory(5)[1] == 0:
            faults.append("has no relocations, so DYNAMIC_BASE cannot move it")
        if PROTECTOR_MARKER not in pe.data:
            faults.append("has no stack protector (libssp's report is missing)")
        if "comctl32.dll" in libraries and COMMON_CONTROLS not in expected["manifest"]:
            faults.append("imports comctl32.dll, which its manifest does not bind")

    resources = pe.resources()
    manifests = [data for (kind, *_), data in resources.items() if kind == RT_MANIFEST]
    if module:
        faults += ["a language module carries a manifest"] if manifests else []
    elif len(manifests) != 1:
        faults.append(f"carries {len(manifests)} manifests, not one")
    else:
        faults += check_manifest(manifests[0], expected["manifest"])
    versions = [data for (kind, *_), data in resources.items() if kind == RT_VERSION]
    if len(versions) != 1:
        faults.append(f"carries {len(versions)} version blocks, not one")
    else:
        faults += check_version_block(versions[0], expected["version"], module)
    return [f"{path}: {fault}" for fault in faults]


def main(folders):
    faults = []
    checked = 0
    for folder in dict.fromkeys(os.path.realpath(folder) for folder in folders):
        for name, expected in SHIPPED.items():
            path = os.path.join(folder, name)
            if not os.path.isfile(path):
                faults.append(f"{path}: missing")
                continue
            checked += 1
            faults += check_file(path, expected)
    for fault in faults:
        print(fault)
    if not faults:
        print(f"{checked} shipped files are hardened, carry no link time and carry their manifests and version blocks")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
