#!/usr/bin/env python3
"""Decodes the 132-byte telemetry records a test captured (concatenated in
one file) with struct, little-endian: u32 time, two float64, 28 float32.
Prints one line per record, "offset=value" pairs in offset order; exits 1
when the file is not a whole number of records."""
import struct
import sys

RECORD = struct.Struct("<I2d28f")
assert RECORD.size == 132

data = open(sys.argv[1], "rb").read()
if not data or len(data) % RECORD.size:
    print("%d bytes are not whole records" % len(data), file=sys.stderr)
    sys.exit(1)
offsets = [0, 4, 12] + [20 + 4 * i for i in range(28)]
for start in range(0, len(data), RECORD.size):
    values = RECORD.unpack_from(data, start)
    print(" ".join("%d=%r" % (o, v) for o, v in zip(offsets, values)))
