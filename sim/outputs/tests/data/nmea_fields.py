#!/usr/bin/env python3
"""Reads the NMEA text a test captured, checks every sentence and prints it.

Each line must be "$body*HH" or "!body*HH" with CR LF, HH the upper-case
hex exclusive-or of the body. The known sentences are checked field by field
against their layout; minutes stay below 60. Prints one line per sentence,
"NAME field,field,...", and exits 1 with the reason at the first fault.
"""
import re
import sys

INT = r"-?\d+"
F1 = r"-?\d+\.\d"
F2 = r"-?\d+\.\d\d"
F3 = r"-?\d+\.\d\d\d"

LAYOUTS = {
    "GPRMC": [r"\d{6}", "A", r"\d{4}\.\d\d", "[NS]", r"\d{5}\.\d\d", "[EW]", F1, F1,
              "290404", r"000\.0", "E"],
    "GPGGA": [r"\d{6}", r"\d{4}\.\d{4}", "[NS]", r"\d{5}\.\d{4}", "[EW]", "1", "07", r"1\.5", F1, "M",
              r"0\.0", "M", "0", "0000"],
    "PCAID": ["L", INT, "(0|500)", "0"],
    "w": [INT, INT, "1", "500", INT, "1013", INT, r"\d+", r"\d+", r"\d+", INT, "0", "0"],
    "s": [F2] * 6,
    "st": [F3] * 6,
}


def fail(line_no, text, why):
    print("line %d %r: %s" % (line_no, text, why), file=sys.stderr)
    sys.exit(1)


def minutes_ok(field, deg_digits):
    return float(field[deg_digits:]) < 60.0


def main():
    data = open(sys.argv[1], "rb").read().decode("ascii")
    if data and not data.endswith("\r\n"):
        fail(0, data[-40:], "text does not end with CR LF")
    lines = data.split("\r\n")[:-1]
    for n, line in enumerate(lines, 1):
        m = re.fullmatch(r"([$!])([^*$!\r\n]*)\*([0-9A-F]{2})", line)
        if not m:
            fail(n, line, "not a sentence")
        start, body, given = m.groups()
        sum_ = 0
        for ch in body:
            sum_ ^= ord(ch)
        if "%02X" % sum_ != given:
            fail(n, line, "checksum %02X, given %s" % (sum_, given))
        fields = body.split(",")
        name = fields[0]
        layout = LAYOUTS.get(name)
        if layout is None:
            fail(n, line, "unknown sentence")
        if (start == "$") != name.startswith(("GP", "PC")):
            fail(n, line, "wrong start character")
        if len(fields) - 1 != len(layout):
            fail(n, line, "%d fields, %d expected" % (len(fields) - 1, len(layout)))
        for i, (value, pattern) in enumerate(zip(fields[1:], layout), 1):
            if not re.fullmatch(pattern, value):
                fail(n, line, "field %d %r is not %s" % (i, value, pattern))
        if name in ("GPRMC", "GPGGA"):
            lat, lon = (fields[3], fields[5]) if name == "GPRMC" else (fields[2], fields[4])
            if not (minutes_ok(lat, 2) and minutes_ok(lon, 3)):
                fail(n, line, "minutes of 60 or more")
        print(name, ",".join(fields[1:]))


main()
