#!/usr/bin/env python3
# Writes the registry store's and INI files' seeds into registry/: one byte that picks the kind
# (0: the store's file of HKEY_CURRENT_USER, 1: an INI file), then the file. Names starting with
# "valid" must be read; every other seed must be set aside by the store as damaged.
import os

os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), "registry"))


def write(name, kind, text):
    data = text if isinstance(text, bytes) else text.encode("utf-8")
    with open(name, "wb") as f:
        f.write(bytes([kind]) + data)


store = (
    "MORVANE-REGISTRY 1\n"
    "; the program's settings\n"
    "[Software\\Quillane Music Software\\Morvane\\2.0]\n"
    "class=\"Settings\"\n"
    "@=\"default\"\n"
    "\"Name\"=\"text with \\\\ \\\" \\n \\t \\u00e9 escapes\"\n"
    "\"Count\"=dword:0000000a\n"
    "\"Blob\"=hex:01,02,ff\n"
    "\"Path\"=str(2):\"%HOME%\\\\x\"\n"
    "\"Multi\"=str(7):\"a\\0b\\0\"\n"
    "\"Odd\"=hex(1):61,00,62\n"
    "[Software\\Quillane Music Software\\Morvane\\2.0\\Sub%0025Key]\n"
    "\"Empty\"=\"\"\n"
)
write("valid-store.txt", 0, store)
write("valid-store-empty.txt", 0, "MORVANE-REGISTRY 1\n")
write("valid-ini.ini", 1, "[Audio]\r\nBufferMsec=10\r\n; a comment\r\nName = \"quoted\" \r\n[Other]\nx=\n")
write("valid-ini-utf16.ini", 1, b"\xff\xfe" + "[S\u00e9]\r\nk=v\u00e9\r\n".encode("utf-16-le"))
write("valid-ini-cp1252.ini", 1, b"[Sect]\r\nk=caf\xe9\r\n")
write("no-header.txt", 0, "[Software]\n\"Name\"=\"x\"\n")
write("bad-dword.txt", 0, "MORVANE-REGISTRY 1\n[Software]\n\"N\"=dword:xyz\n")
write("bad-hex.txt", 0, "MORVANE-REGISTRY 1\n[Software]\n\"N\"=hex:1g\n")
write("unterminated-string.txt", 0, "MORVANE-REGISTRY 1\n[Software]\n\"N\"=\"abc\n")
write("value-before-key.txt", 0, "MORVANE-REGISTRY 1\n\"N\"=\"abc\"\n")
