#!/usr/bin/env python3
"""Writes a module's default state ("default_preset.vt", a value tree in the framework's binary form) from a small
XML description, so that module sources stay text:

    <defaultstate>
      <circuit suid="3" circuitname="simplegain">
        <double name="m_fGainCoeff" value="0.05"/>
      </circuit>
    </defaultstate>

usage: make_default_state.py DESCRIPTION.xml OUT.vt
"""
import struct
import sys
import xml.etree.ElementTree as ET


def compressed_int(value):
    magnitude = abs(value)
    data = bytearray()
    while magnitude > 0:
        data.append(magnitude & 0xFF)
        magnitude >>= 8
    head = len(data) | (0x80 if value < 0 else 0)
    return bytes([head]) + bytes(data)


def text(value):
    return value.encode("utf-8") + b"\0"


def var(kind, value):
    if kind == "double":
        body = b"\x04" + struct.pack("<d", float(value))
    elif kind == "int":
        body = b"\x01" + struct.pack("<i", int(value))
    elif kind == "int64":
        body = b"\x06" + struct.pack("<q", int(value))
    elif kind == "bool":
        body = b"\x02" if value.lower() in ("1", "true") else b"\x03"
    else:
        body = b"\x05" + text(value)
    return compressed_int(len(body)) + body


def tree(element, type_name):
    properties = []
    for name, value in element.attrib.items():
        properties.append((name, var("int" if name == "suid" else "string", value)))
    for child in element:
        if child.tag in ("double", "int", "int64", "bool", "string"):
            properties.append((child.attrib["name"], var(child.tag, child.attrib["value"])))
    out = bytearray(text(type_name))
    out += compressed_int(len(properties))
    for name, value in properties:
        out += text(name) + value
    children = [c for c in element if c.tag == "circuit"]
    out += compressed_int(len(children))
    for c in children:
        out += tree(c, "circuit")
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    root = ET.parse(sys.argv[1]).getroot()
    with open(sys.argv[2], "wb") as f:
        f.write(tree(root, "defaultpreset"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
