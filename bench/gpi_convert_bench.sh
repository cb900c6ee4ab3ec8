#!/usr/bin/env bash
# Converts a 500000-waypoint Garmin GPX file with "quorvin -o" to OV2 and to
# GPI and prints the best wall time of three runs of each and the ratio
# GPI / OV2 (bench/gpi_bench times the writer alone, with 5,000 groups, a
# sound and the Where-To layout).
# Goals: GPI at most 1.3x the time of OV2, and under 10 s.
#
# usage: bench/gpi_convert_bench.sh [path/to/quorvin] [waypoints]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
quorvin=${1:-$here/../build/quorvin}
count=${2:-500000}
quorvin=$(readlink -f "$quorvin")
[ -x "$quorvin" ] || { echo "no quorvin binary at $quorvin" >&2; exit 2; }

work=$(mktemp -d /tmp/quorvin-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

input=$work/in.gpx
echo "generating $count waypoints ..."
python3 "$here/gen_garmin_gpx.py" "$input" "$count"
cat "$input" >/dev/null

# best LABEL OUTPUT: the best of three wall times of "quorvin in.gpx -o OUTPUT"
best() {
    local out=$1 b=""
    for _ in 1 2 3; do
        local s e
        s=$(date +%s.%N)
        "$quorvin" "$input" -o "$out" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
        e=$(date +%s.%N)
        b=$(awk -v s="$s" -v e="$e" -v b="$b" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
    done
    echo "$b"
}

ov2=$(best "$work/out.ov2")
gpi=$(best "$work/out.gpi")
printf '\n%-22s %10s %10s\n' output "wall (s)" "size (MB)"
printf '%-22s %10.2f %10.1f\n' "OV2" "$ov2" "$(du -m "$work/out.ov2" | cut -f1)"
printf '%-22s %10.2f %10.1f\n' "GPI (loader layout)" "$gpi" "$(du -m "$work/out.gpi" | cut -f1)"
echo
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v g="$gpi" -v o="$ov2" 'BEGIN {
    r = g / o; ok = (r <= 1.3 && g < 10) ? "met" : "NOT met";
    printf "GPI / OV2: %.2fx, GPI %.2f s (goal <= 1.3x and < 10 s: %s)\n", r, g, ok
    exit (ok == "met") ? 0 : 1 }'
