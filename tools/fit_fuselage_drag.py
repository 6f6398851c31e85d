#!/usr/bin/env python3
"""Fits a glider's fuselage front-drag table to its published polar.

The panel model's fuselage reads its front drag coefficient from a table over
equivalent airspeed (m/s, scaled to the reference mass; front drag is
rho V^2 c A). This
tool runs the fleet's fidelity test for one glider (the polar test pilot
against the type's published polar), takes the sink it flies dry at the
reference mass against the published one at every speed, turns the
difference into drag (W dw / V) and adds it to the table at that speed, a few
rounds over, so the table carries what the sections and their calibration do
not. The result is a calibration, not a measured fuselage drag: check it is a
plausible drag area before keeping it (the glider's SOURCES.md says so).

Usage: tools/fit_fuselage_drag.py BUILD_DIR GLIDER_ID [ROUNDS]
  writes data/airfoils/<GLIDER_ID>_fuselage.cd and prints the last run.
"""

import bisect
import math
import os
import re
import subprocess
import sys

RHO0 = 1.225
G = 9.81


def read_table(path):
    words = open(path).read().split()
    n = int(words[0])
    return {float(words[1 + 2 * i]): float(words[2 + 2 * i]) for i in range(n)}


def write_table(path, table):
    keys = sorted(table)
    with open(path, "w") as f:
        f.write("%d\n" % len(keys))
        for k in keys:
            f.write("%.1f %.4f\n" % (k, table[k]))


def interpolate(table, v):
    keys = sorted(table)
    i = max(1, min(len(keys) - 1, bisect.bisect(keys, v)))
    x0, x1 = keys[i - 1], keys[i]
    return table[x0] + (table[x1] - table[x0]) * (v - x0) / (x1 - x0)


def run_test(build_dir, glider):
    """The test's blocks, dry first, as (mass kg, [(km/h, flown, published)])."""
    exe = os.path.join(build_dir, "sim/pilots/VskPilots_tests")
    flt = "Gliders/FleetFidelity.TestPilotMeasuresThePublishedPolar/" + glider
    out = subprocess.run([exe, "--gtest_filter=" + flt], capture_output=True, text=True).stdout
    blocks = []
    heads = list(re.finditer(r"^%s, ([\d.]+) kg: km/h" % re.escape(glider), out, re.M))
    for head in heads:
        block = out[head.end():].split("best glide")[0]
        rows = re.findall(r"^ +([\d.]+) +([\d.]+) +([\d.]+) +[-+]", block, re.M)
        blocks.append((float(head.group(1)), [tuple(map(float, r)) for r in rows]))
    return blocks, out


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build_dir, glider = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(here, "data/airfoils", glider + "_fuselage.cd")
    if not os.path.exists(path):
        write_table(path, {10.0: 0.016, 30.0: 0.014, 60.0: 0.016})
    for _ in range(rounds):
        blocks, _ = run_test(build_dir, glider)
        if not blocks or not blocks[0][1]:
            sys.exit("the fidelity test printed no speeds for " + glider)
        table = read_table(path)
        # The table is read at the airspeed scaled to the reference mass, so
        # ballasted speeds land between the dry ones: both feed the fit.
        ref_mass = blocks[0][0]
        points = []
        for mass, rows in blocks:
            k = math.sqrt(mass / ref_mass)
            for v_kmh, flown, published in rows:
                v = v_kmh / 3.6
                key = v / k
                points.append((key, interpolate(table, key) + mass * G * (published - flown) / (v ** 3 * RHO0)))
        points.sort()
        # Speeds closer than 0.6 m/s share one entry.
        groups = []
        for key, value in points:
            if groups and key - groups[-1][-1][0] < 0.6:
                groups[-1].append((key, value))
            else:
                groups.append([(key, value)])
        fitted = {}
        for g in groups:
            key = sum(p[0] for p in g) / len(g)
            fitted[round(key, 1)] = max(0.0, sum(p[1] for p in g) / len(g))
        fitted[10.0] = fitted[min(fitted)]
        fitted[60.0] = fitted[max(fitted)]
        write_table(path, fitted)
    print(run_test(build_dir, glider)[1])
    print(open(path).read())


if __name__ == "__main__":
    main()
