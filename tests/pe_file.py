"""Reads the parts of a Windows program file (PE) that the shipping checks look
at: the headers, the sections, the imports and the resources."""
import re
import struct

RT_VERSION = 16
RT_MANIFEST = 24


class PeFile:
    def __init__(self, path):
        self.path = path
        data = self.data = open(path, "rb").read()
        if data[:2] != b"MZ":
            raise ValueError(f"{path}: not a Windows program file")
        self.header = pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError(f"{path}: not a PE file")
        self.machine, sections, self.link_time = struct.unpack_from("<HHI", data, pe + 4)
        optional_size, self.characteristics = struct.unpack_from("<HH", data, pe + 20)
        self.optional = optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.wide = magic == 0x20B
        self.entry_point = struct.unpack_from("<I", data, optional + 16)[0]
        self.os_version = struct.unpack_from("<HH", data, optional + 40)
        self.subsystem_version = struct.unpack_from("<HH", data, optional + 48)
        self.checksum_offset = optional + 64
        self.checksum, self.subsystem, self.dll_characteristics = struct.unpack_from("<IHH", data, optional + 64)
        directories = optional + (112 if self.wide else 96)
        count = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            name = data[at:at + 8].rstrip(b"\0").decode("ascii", "replace")
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            flags = struct.unpack_from("<I", data, at + 36)[0]
            self.sections.append((name, address, max(size, raw_size), raw, flags))

    def directory(self, index):
        """(relative address, size) of a data directory; (0, 0) when absent."""
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def offset(self, rva):
        for _, address, size, raw, _ in self.sections:
            if address <= rva < address + size:
                return rva - address + raw
        raise ValueError(f"{self.path}: address {rva:#x} outside every section")

    def text(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def computed_checksum(self):
        """The checksum the loader expects: 16-bit sums of the file without its checksum field, plus its length."""
        data = bytearray(self.data)
        data[self.checksum_offset:self.checksum_offset + 4] = b"\0\0\0\0"
        if len(data) % 2:
            data.append(0)
        total = 0
        for (word,) in struct.iter_unpack("<H", data):
            total += word
            total = (total & 0xFFFF) + (total >> 16)
        return ((total & 0xFFFF) + (total >> 16)) + len(self.data)

    def imports(self):
        """(library in lower case, function) pairs, directly and delay-loaded; "#n" for an ordinal."""
        found = []

        def names(thunks, library):
            size, high = (8, 1 << 63) if self.wide else (4, 1 << 31)
            at = self.offset(thunks)
            while True:
                thunk = struct.unpack_from("<Q" if self.wide else "<I", self.data, at)[0]
                if thunk == 0:
                    return
                found.append((library, f"#{thunk & 0xFFFF}" if thunk & high else self.text((thunk & 0x7FFFFFFF) + 2)))
                at += size

        table = self.directory(1)[0]
        at = self.offset(table) if table else None
        while at is not None:
            lookup, _, _, name, first = struct.unpack_from("<IIIII", self.data, at)
            if name == 0:
                break
            names(lookup or first, self.text(name).lower())
            at += 20

        # Delay-loaded libraries: the linker keeps their descriptors (attributes 1,
        # then the library name's relative address, module handle, address table,
        # name table) but leaves the delay-import directory empty, so they are
        # found by their library names.
        for match in re.finditer(rb"[A-Za-z0-9_.-]+\.[dD][lL][lL]\0", self.data):
            rva = next((address + match.start() - raw for _, address, size, raw, _ in self.sections
                        if raw <= match.start() < raw + size), None)
            if rva is None:
                continue
            for descriptor in re.finditer(re.escape(struct.pack("<II", 1, rva)), self.data):
                lookup = struct.unpack_from("<I", self.data, descriptor.start() + 16)[0]
                names(lookup, match.group()[:-1].decode("ascii").lower())
        return found

    def resources(self):
        """{(type, name, language): bytes}; type and name are numbers or texts."""
        root = self.directory(2)[0]
        if not root:
            return {}
        base = self.offset(root)
        found = {}

        def entries(at):
            named, numbered = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + numbered):
                key, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                if key & 0x80000000:
                    length = struct.unpack_from("<H", self.data, base + (key & 0x7FFFFFFF))[0]
                    start = base + (key & 0x7FFFFFFF) + 2
                    key = self.data[start:start + 2 * length].decode("utf-16-le")
                yield key, target

        def walk(at, path):
            for key, target in entries(at):
                if target & 0x80000000:
                    walk(base + (target & 0x7FFFFFFF), path + (key,))
                else:
                    rva, size = struct.unpack_from("<II", self.data, base + target)
                    start = self.offset(rva)
                    found[path + (key,)] = self.data[start:start + size]

        walk(base, ())
        return found
