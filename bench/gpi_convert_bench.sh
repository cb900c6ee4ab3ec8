#!/usr/bin/env bash
# Converts a 500000-waypoint Garmin GPX file with "quorvin -o" to OV2 and to
# GPI, taking turns, and prints the best wall time of each with the CPU time
# and peak memory of that run, and the ratio GPI / OV2 (bench/gpi_bench times
# the writer alone, with 5,000 groups, a sound and the Where-To layout).
# Goals: GPI at most 1.3x the time of OV2, and under 10 s.
#
# usage: bench/gpi_convert_bench.sh [path/to/quorvin] [waypoints] [runs]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
quorvin=$(readlink -f "${1:-$here/../build/quorvin}")
count=${2:-500000}
runs=${3:-5}
[ -x "$quorvin" ] || { echo "no quorvin binary at $quorvin" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing" >&2; exit 2; }

# shellcheck source=bench_lib.sh
source "$here/bench_lib.sh"
bench_work

input=$work/in.gpx
echo "generating $count waypoints ..."
python3 "$here/gen_garmin_gpx.py" "$input" "$count"
cat "$input" >/dev/null # same page-cache state for every run

# Each run replaces the file of the run before, as a user saving again does.
for ((k = 0; k < runs; k++)); do
    once ov2 "$quorvin" "$input" -o "$work/out.ov2"
    once gpi "$quorvin" "$input" -o "$work/out.gpi"
done

printf '\n%-22s %10s %10s %12s %10s\n' output "wall (s)" "cpu (s)" "peak (MB)" "size (MB)"
for label in ov2 gpi; do
    read -r wall cpu rss <"$work/$label.res"
    printf '%-22s %10.2f %10.2f %12.1f %10.1f\n' "${label^^}" "$wall" "$cpu" \
        "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$(du -m "$work/out.$label" | cut -f1)"
done
echo
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
read -r ov2 _ <"$work/ov2.res"
read -r gpi _ <"$work/gpi.res"
awk -v g="$gpi" -v o="$ov2" 'BEGIN {
    r = g / o; ok = (r <= 1.3 && g < 10) ? "met" : "NOT met";
    printf "GPI / OV2: %.2fx, GPI %.2f s (goal <= 1.3x and < 10 s: %s)\n", r, g, ok
    exit (ok == "met") ? 0 : 1 }'
