#!/bin/bash
# Generates the section polars of the demo aircraft under data/airfoils/ with
# XFOIL: NACA sections built by XFOIL itself and sections loaded from the
# published coordinates in data/airfoils/*.dat (their sources in
# data/airfoils/SOURCES.md), viscous, at the Reynolds numbers a glider's wing
# stations fly, one polar set per flap/control deflection (XFOIL's plain
# flap, GDES FLAP, deflection in degrees, trailing edge down positive).
#
# Debian packages: xfoil, xvfb, xfonts-base. XFOIL is run scripted through
# standard input under xvfb-run: without a display (or with its graphics
# switched off) it stops with a floating-point exception, and without the
# base X fonts the display cannot open its font. Each set is swept upward
# from 0 deg and downward from 0 deg in separate runs, so that both branches
# start from an attached-flow solution; points XFOIL does not converge are
# simply missing from its output.
#
# Usage: tools/gen_airfoils.sh [output-dir] [raw-dir] [name...]
#   output-dir  where the .polar files go (default: data/airfoils)
#   raw-dir     if given (not empty), XFOIL's own polar files are kept there
#   name        only these polars (default: all)

set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/data/airfoils}
raw=${2:-}
shift $(($# < 2 ? $# : 2))
only=("$@")
mkdir -p "$out"
[ -n "$raw" ] && mkdir -p "$raw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v xfoil >/dev/null || { echo "xfoil not found" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run not found" >&2; exit 1; }

# One XFOIL run: section (a NACA code or a coordinate file), flap
# deflection, Reynolds number, hinge x/c, alpha end and step of the sweep
# from 0; the polar goes to file $7.
run_xfoil() {
    local section=$1 defl=$2 re=$3 hinge=$4 aend=$5 astep=$6 pol=$7
    rm -f "$pol"
    {
        if [ -f "$section" ]; then
            # XFOIL keeps file names short: a copy in the work directory.
            cp "$section" "$work/section.dat"
            echo "LOAD section.dat"
        else
            echo "NACA $section"
        fi
        if [ "$defl" != "0" ]; then
            # Hinge at mid-thickness (y/t = 0.5).
            printf 'GDES\nFLAP\n%s\n999\n0.5\n%s\nX\n\n' "$hinge" "$defl"
        fi
        echo "PANE"
        echo "OPER"
        echo "VISC $re"
        echo "ITER 200"
        printf 'PACC\n%s\n\n' "$pol"
        echo "ASEQ 0 $aend $astep"
        printf 'PACC\n\nQUIT\n'
    } > "$work/cmd"
    # A failed run leaves a partial polar; the points it has are still good.
    (cd "$work" && timeout 600 xvfb-run -a xfoil < cmd > log 2>&1) || true
    [ -f "$pol" ] || : > "$pol"
}

# Data rows of an XFOIL polar file: alpha CL CD CM.
rows() {
    awk 'f && NF >= 5 { print $1, $2, $3, $5 } /^ *-----/ { f = 1 }' "$1"
}

# Rows (sorted by alpha) from the smallest to the largest CL.
stall_range() {
    awk '{ a[NR] = $0; cl[NR] = $2 }
         END {
             lo = 1; hi = 1
             for (i = 1; i <= NR; ++i) {
                 if (cl[i] < cl[lo]) lo = i
                 if (cl[i] > cl[hi]) hi = i
             }
             for (i = lo; i <= hi; ++i) print a[i]
         }'
}

# gen <name> <section> <re> <hinge x/c> <alpha max> <alpha min> <deflections...>
# The section is a NACA code or a coordinate file under data/airfoils.
gen() {
    local name=$1 naca=$2 re=$3 hinge=$4 amax=$5 amin=$6
    shift 6
    if [ ${#only[@]} -gt 0 ] && [[ " ${only[*]} " != *" $name "* ]]; then
        return
    fi
    local file="$out/$name.polar" section="NACA $naca"
    if [ -f "$here/data/airfoils/$naca" ]; then
        section=$(head -n 1 "$here/data/airfoils/$naca" | sed 's/[[:space:]]*$//')
        naca="$here/data/airfoils/$naca"
    fi
    {
        echo "# $section, Re = $re, viscous (XFOIL), plain flap hinged at x/c = $hinge"
        echo "# p = [ alpha(deg) CL CD CM ]; deflection in degrees, trailing edge down positive"
    } > "$file"
    local d
    for d in "$@"; do
        local up="$work/up.pol" down="$work/down.pol"
        run_xfoil "$naca" "$d" "$re" "$hinge" "$amax" 0.5 "$up"
        run_xfoil "$naca" "$d" "$re" "$hinge" "$amin" -0.5 "$down"
        if [ -n "$raw" ]; then
            cp "$up" "$raw/${name}_d${d}_up.pol"
            cp "$down" "$raw/${name}_d${d}_down.pol"
        fi
        local n
        n=$({ rows "$up"; rows "$down"; } | wc -l)
        if [ "$n" -eq 0 ]; then
            echo "$name: no converged point at deflection $d, set left out" >&2
            continue
        fi
        {
            echo "set"
            echo "{"
            echo "  deflection = $d"
            echo "  re = $re"
            # Both sweeps hold alpha 0; keep the upward one. The polar ends
            # at the largest and the smallest lift: beyond them XFOIL's
            # separated-flow answers are unreliable, and the simulator's
            # flat-plate model takes over from the stall angles.
            { rows "$up"; rows "$down"; } | sort -g -k1,1 -u | stall_range |
                awk '{ printf "  p = [ %s %s %s %s ]\n", $1, $2, $3, $4 }'
            echo "}"
        } >> "$file"
        echo "$name: deflection $d, $n points" >&2
    done
}

# Wing root and inner wing (flaps and ailerons), outer wing, tail surfaces.
gen naca4415 4415 1500000 0.75 20 -14 -15 -10 -5 0 5 10 15 20
gen naca4412 4412 1000000 0.75 20 -14 -15 -10 -5 0 5 10 15 20
gen naca0012 0012 800000 0.70 18 -18 -30 -20 -10 0 10 20 30

# Less cambered stand-ins for the ASK 21's thick Wortmann sections, whose
# lift ends lower: inner and outer wing at Re 1 million (about 1.1 m of chord
# near its stall).
gen naca2415 2415 1000000 0.75 20 -14 -15 -10 -5 0 5 10 15 20
gen naca2412 2412 1000000 0.75 20 -14 -15 -10 -5 0 5 10 15 20

# The Standard Cirrus's Wortmann FX 66-17 A II-182 at the Reynolds numbers of
# its wing stations at 100 km/h (best glide) in sea-level air: the inner wing
# (0.82 m mean chord) and the outer wing (0.45 m); aileron hinge at 75 %.
gen fx66-17aII-182_re1500k fx66-17aII-182.dat 1500000 0.75 12 -12 -15 -10 -5 0 5 10 15 20
gen fx66-17aII-182_re850k fx66-17aII-182.dat 850000 0.75 12 -12 -15 -10 -5 0 5 10 15 20
