"""The dataset container format the benchmark scripts read and write: one
file holds a dataset's name (field 1), its message type's full name (field 2)
and its payloads (field 3, one record each), in the wire format, other
fields (groups among them) skipped. Also the wire format's pieces the
scripts need to cut payloads into their top-level fields."""

import os


def read_varint(data, pos):
    """Returns (value, position after it) of the varint at `pos`."""
    result, shift = 0, 0
    while True:
        if pos >= len(data) or shift > 63:
            raise ValueError("bad varint in dataset file")
        byte = data[pos]
        pos += 1
        result |= (byte & 0x7F) << shift
        if byte < 0x80:
            return result, pos
        shift += 7


def encode_varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def skip_field(data, pos, tag):
    """Returns the position after the value of `tag` at `pos`."""
    wire_type = tag & 7
    if wire_type == 0:
        return read_varint(data, pos)[1]
    if wire_type == 1:
        end = pos + 8
    elif wire_type == 2:
        length, pos = read_varint(data, pos)
        end = pos + length
    elif wire_type == 5:
        end = pos + 4
    elif wire_type == 3:  # a group: skip to its matching end tag
        number = tag >> 3
        while True:
            inner, pos = read_varint(data, pos)
            if inner & 7 == 4:
                if inner >> 3 != number:
                    raise ValueError("mismatched end-group tag")
                return pos
            pos = skip_field(data, pos, inner)
    else:
        raise ValueError(f"unexpected wire type {wire_type}")
    if end > len(data):
        raise ValueError("field runs past the end of the data")
    return end


def top_level_fields(payload):
    """The byte strings of the payload's top-level fields, in order."""
    fields, pos = [], 0
    while pos < len(payload):
        start = pos
        tag, pos = read_varint(payload, pos)
        pos = skip_field(payload, pos, tag)
        fields.append(payload[start:pos])
    return fields


def length_delimited(number, data):
    return encode_varint(number << 3 | 2) + encode_varint(len(data)) + data


def read_container(path):
    """Returns (name, message type name, [payloads]) of a dataset file, all
    bytes. ValueError when the file is no container."""
    with open(path, "rb") as source:
        data = source.read()
    pos, name, type_name, payloads = 0, b"", b"", []
    while pos < len(data):
        tag, pos = read_varint(data, pos)
        if tag & 7 != 2:
            pos = skip_field(data, pos, tag)
            continue
        length, pos = read_varint(data, pos)
        if pos + length > len(data):
            raise ValueError(f"record runs past the end of {path}")
        value = data[pos:pos + length]
        pos += length
        if tag >> 3 == 1:
            name = value
        elif tag >> 3 == 2:
            type_name = value
        elif tag >> 3 == 3:
            payloads.append(value)
    return name, type_name, payloads


def container_bytes(name, type_name, payloads):
    """A dataset file's bytes (name and type name as bytes)."""
    return (length_delimited(1, name) + length_delimited(2, type_name) +
            b"".join(length_delimited(3, payload) for payload in payloads))


def write_subset(dataset, count, folder):
    """A copy of `dataset` in `folder` holding only its first `count`
    payloads; returns its path."""
    name, type_name, payloads = read_container(dataset)
    path = os.path.join(folder, os.path.basename(dataset))
    with open(path, "wb") as out:
        out.write(container_bytes(name, type_name, payloads[:count]))
    return path
