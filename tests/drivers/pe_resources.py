"""The resources of Windows program files, read with wrestool and decoded: the list, dialog
templates, version resources, string tables and icons."""
import re
import struct
import subprocess

from harness import check, check_equal

RT_ICON, RT_DIALOG, RT_STRING, RT_GROUP_ICON, RT_VERSION = 3, 5, 6, 14, 16
DS_SETFONT = 0x40


def resource_list(path):
    """(type, name, language, size) of every resource of a PE file."""
    listing = subprocess.run(["wrestool", "-l", path], capture_output=True, check=True).stdout
    return [(int(t), n, int(lang), int(size)) for t, n, lang, size in re.findall(
        r"--type=(\d+) --name=(\S+) --language=(\d+) \[.*?size=(\d+)\]", listing.decode())]


def read_resource(path, kind, name):
    result = subprocess.run(["wrestool", "-x", "--raw", "-t", str(kind), "-n", str(name), path],
                            capture_output=True, stdin=subprocess.DEVNULL)
    check(result.returncode == 0 and result.stdout, f"{path}: resource {kind}/{name} missing")
    return result.stdout


def utf16z(data, offset):
    end = offset
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def sz_or_ordinal(data, offset):
    if data[offset:offset + 2] == b"\xff\xff":
        return int.from_bytes(data[offset + 2:offset + 4], "little"), offset + 4
    return utf16z(data, offset)


def align4(offset):
    return (offset + 3) & ~3


def decode_dialog(data):
    """The fields of a standard (not extended) dialog template."""
    u16 = lambda o: int.from_bytes(data[o:o + 2], "little")
    s16 = lambda o: int.from_bytes(data[o:o + 2], "little", signed=True)
    u32 = lambda o: int.from_bytes(data[o:o + 4], "little")
    check(data[:4] != b"\x01\x00\xff\xff", "template is a DIALOGEX")
    dialog = {"style": u32(0), "exstyle": u32(4), "count": u16(8),
              "rect": (s16(10), s16(12), s16(14), s16(16))}
    offset = 18
    dialog["menu"], offset = sz_or_ordinal(data, offset)
    dialog["class"], offset = sz_or_ordinal(data, offset)
    dialog["caption"], offset = utf16z(data, offset)
    if dialog["style"] & DS_SETFONT:
        dialog["font_size"] = u16(offset)
        dialog["font"], offset = utf16z(data, offset + 2)
    items = []
    for _ in range(dialog["count"]):
        offset = align4(offset)
        item = {"style": u32(offset), "exstyle": u32(offset + 4),
                "rect": (s16(offset + 8), s16(offset + 10), s16(offset + 12), s16(offset + 14)),
                "id": u16(offset + 16)}
        offset += 18
        item["class"], offset = sz_or_ordinal(data, offset)
        item["text"], offset = sz_or_ordinal(data, offset)
        extra = u16(offset)
        offset += 2 + extra
        items.append(item)
    dialog["items"] = items
    return dialog


def version_node(data, offset):
    """One node of a version resource: (key, value, children) and the offset after it."""
    length, value_length, text = struct.unpack_from("<HHH", data, offset)
    check(length >= 6 and offset + length <= len(data), f"version node at {offset}: length")
    end = offset + length
    key, here = utf16z(data, offset + 6)
    here = align4(here)
    size = value_length * 2 if text else value_length
    value = data[here:here + size]
    if text:
        value = value.decode("utf-16-le").split("\0")[0]
    here = align4(here + size)
    children = []
    while here < end:
        child, here = version_node(data, here)
        children.append(child)
        here = align4(here)
    return (key, value, children), end


def version_info(data):
    """The fixed numbers, the string tables and the translations of a version resource."""
    (key, fixed, children), _ = version_node(data, 0)
    check_equal("VS_VERSION_INFO", key, "version resource key")
    check_equal(52, len(fixed), "VS_FIXEDFILEINFO size")
    fields = struct.unpack("<13I", fixed)
    check_equal(0xFEEF04BD, fields[0], "VS_FIXEDFILEINFO signature")
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    info = {"file": split(fields[2], fields[3]), "product": split(fields[4], fields[5]),
            "strings": {}, "translations": []}
    for name, _, blocks in children:
        if name == "StringFileInfo":
            for table, _, strings in blocks:
                info["strings"][table] = {k: v for k, v, _ in strings}
        elif name == "VarFileInfo":
            for _, value, _ in blocks:
                info["translations"] += [struct.unpack_from("<HH", value, i)
                                         for i in range(0, len(value), 4)]
    return info


def string_resource(path, number):
    """String `number` of the program's string table."""
    block = read_resource(path, RT_STRING, number // 16 + 1)
    offset = 0
    for index in range(16):
        (length,) = struct.unpack_from("<H", block, offset)
        if index == number % 16:
            return block[offset + 2:offset + 2 + 2 * length].decode("utf-16-le")
        offset += 2 + 2 * length
    return None


def icon_images(ico):
    """(width, height, colours, bits per pixel, image bytes) of each image of an .ico file."""
    _, _, count = struct.unpack_from("<HHH", ico, 0)
    images = []
    for i in range(count):
        w, h, colours, _, _, bpp, size, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
        images.append((w, h, colours, bpp, ico[offset:offset + size]))
    return images
