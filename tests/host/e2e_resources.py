#!/usr/bin/env python3
"""End-to-end cases of kova.scr: the program file and its resources, as Windows users get them."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kova_session import ABOUT_TITLE, CaseTable, main  # noqa: E402
from harness import check, check_equal  # noqa: E402
from drivers.pe_resources import (RT_DIALOG, RT_GROUP_ICON, RT_ICON, decode_dialog,  # noqa: E402
                          read_resource, resource_list)

case = CaseTable()


@case
def about_template_in_program(h):
    dialog = decode_dialog(read_resource(h.saver, RT_DIALOG, 102))
    check_equal(0x80C800C0, dialog["style"], "dialog style")
    check_equal(0, dialog["exstyle"], "dialog extended style")
    check_equal((0, 0, 74, 55), dialog["rect"], "dialog position and size")
    check_equal("", dialog["menu"], "menu")
    check_equal("", dialog["class"], "window class")
    check_equal(ABOUT_TITLE, dialog["caption"], "caption")
    check_equal(9, dialog["font_size"], "font size")
    check_equal("ＭＳ Ｐゴシック", dialog["font"], "font")
    expected = [
        {"id": 1, "text": "OK", "rect": (12, 30, 50, 14), "style": 0x50010001},
        {"id": 1000, "text": "最新情報", "rect": (12, 10, 50, 14), "style": 0x50010000},
    ]
    check_equal(len(expected), len(dialog["items"]), "number of controls")
    for want, item in zip(expected, dialog["items"]):
        for field, value in want.items():
            check_equal(value, item[field], f"control {want['id']} {field}")
        check_equal(0x0080, item["class"], f"control {want['id']} class (button)")
        check_equal(0, item["exstyle"], f"control {want['id']} extended style")


@case
def resources_are_japanese_with_one_icon(h):
    by_kind = {}
    for kind, name, language, size in resource_list(h.saver):
        check_equal(1041, language, f"language of resource {kind}/{name}")
        by_kind.setdefault(kind, []).append((name, size))
    check_equal([("101", 20)], by_kind.get(RT_GROUP_ICON), "icon group")
    check_equal([("1", 744)], by_kind.get(RT_ICON), "icon images")
    check_equal(["102"], [name for name, _ in by_kind.get(RT_DIALOG, [])], "dialogs")

    group = read_resource(h.saver, RT_GROUP_ICON, 101)
    u16 = lambda o: int.from_bytes(group[o:o + 2], "little")
    check_equal((0, 1, 1), (u16(0), u16(2), u16(4)), "group header: one icon")
    width, height, colours = group[6], group[7], group[8]
    check_equal((32, 32, 16), (width, height, colours), "icon size and colours")
    check_equal((1, 4), (u16(10), u16(12)), "planes and bits per pixel")
    check_equal(744, int.from_bytes(group[14:18], "little"), "image size")
    check_equal(1, u16(18), "image number")
    image = read_resource(h.saver, RT_ICON, 1)
    check_equal(744, len(image), "icon image bytes")
    check_equal((40, 32, 64, 1, 4),
                (int.from_bytes(image[0:4], "little"), int.from_bytes(image[4:8], "little"),
                 int.from_bytes(image[8:12], "little"), int.from_bytes(image[12:14], "little"),
                 int.from_bytes(image[14:16], "little")), "icon bitmap header")


@case
def program_is_a_gui_pe32_importing_only_system_dlls(h):
    dump = h.run([h.objdump, "-p", h.saver])
    check(dump.returncode == 0, "objdump failed")
    text = dump.stdout.decode()
    check("Magic\t\t\t010b\t(PE32)" in text, "not a PE32 file")
    check(re.search(r"Subsystem\s+00000002\s+\(Windows GUI\)", text), "not a GUI program")
    dlls = sorted({d.upper() for d in re.findall(r"DLL Name: (\S+)", text)})
    system = {"ADVAPI32.DLL", "COMCTL32.DLL", "GDI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL",
              "SHELL32.DLL", "USER32.DLL", "WINMM.DLL"}
    check(set(dlls) <= system, f"imports beyond Windows' own DLLs: {set(dlls) - system}")
    for needed in ("WINMM.DLL", "COMCTL32.DLL", "USER32.DLL", "GDI32.DLL"):
        check(needed in dlls, f"{needed} not imported")
    check(h.saver.endswith(".scr"), "program file does not end in .scr")


if __name__ == "__main__":
    sys.exit(main(case, __doc__))
