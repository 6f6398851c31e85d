#!/usr/bin/env python3
"""Writes dayapart.igc: 400 fixes whose clock alternates between 00:00:00 and
23:59:59, so that every other fix lies a day (less a second) after the one
before it once the replay has unrolled the midnights. Its first interval
(86399 s) is what a replay takes as the recording interval."""

lines = [
    "AXXX001 crafted: fixes a day apart",
    "HFDTE010726",
    "HFPLTPILOT:Day Apart",
    "HFGTYGLIDERTYPE:Test Glider",
    "HFGIDGLIDERID:D-DAYS",
    "HFCIDCOMPETITIONID:DA",
    "HFFTYFRTYPE:Crafted",
]
for i in range(400):
    clock = "000000" if i % 2 == 0 else "235959"
    minutes = 1000 * (i // 100) + (i % 100) * 10  # thousandths of a minute, never repeated
    lines.append("B%s47%05dN008%05dEA%05d%05d" % (clock, minutes, minutes, 1000 + i, 1000 + i))
with open("dayapart.igc", "w", newline="\r\n") as f:
    f.write("\n".join(lines) + "\n")
