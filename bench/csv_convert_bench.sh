#!/usr/bin/env bash
# Converts 500000 Garmin GPX waypoints GPX -> GPX, GPX -> M-Column CSV and
# that CSV -> GPX with "quorvin -o", through a column profile that carries
# every field the waypoints have, and prints the best wall time of each with
# the CPU time and peak memory of that run (goal: GPX -> CSV and CSV -> GPX no
# slower than GPX -> GPX).
#
# usage: bench/csv_convert_bench.sh [path/to/quorvin] [waypoints] [runs]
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

# Profile 2: one column per field of the generated waypoints.
columns=(Longitude Latitude Elevation Time "POI Name" Comment Description Symbol Proximity
         Display Category Address City State Country "Post Code" Phone Fax Speed)
write_profile 2 "${columns[@]}"

input=$work/in.gpx
echo "generating $count waypoints ..."
python3 "$here/gen_garmin_gpx.py" "$input" "$count"
# The profile is chosen once; it stays current for the runs after it.
"$quorvin" -c 2 -o "$work/none.txt" >/dev/null 2>&1 || true

cat "$input" >/dev/null # same page-cache state for every run
"$quorvin" "$input" -o "$work/out.csv" >/dev/null 2>&1
# The conversions take turns, so that a busy moment of the machine falls on
# all of them alike; each keeps its best run.
for ((k = 0; k < runs; k++)); do
    once gpx_gpx "$quorvin" "$input" -o "$work/out.gpx"
    once gpx_csv "$quorvin" "$input" -o "$work/out2.csv"
    once csv_gpx "$quorvin" "$work/out.csv" -o "$work/back.gpx"
done

waypoints() { grep -c '<wpt ' "$1"; }
[ "$(waypoints "$work/back.gpx")" -eq "$count" ] || {
    echo "CSV -> GPX gave $(waypoints "$work/back.gpx") waypoints, not $count" >&2
    exit 1
}
echo "input: $(du -h "$input" | cut -f1) GPX, $(du -h "$work/out.csv" | cut -f1) CSV"

printf '\n%-12s %10s %10s %12s\n' conversion "wall (s)" "cpu (s)" "peak (MB)"
for label in gpx_gpx gpx_csv csv_gpx; do
    read -r wall cpu rss <"$work/$label.res"
    printf '%-12s %10.2f %10.2f %12.1f\n' "${label/_/ -> }" "$wall" "$cpu" \
        "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
done
echo
read -r base _ <"$work/gpx_gpx.res"
status=0
for label in gpx_csv csv_gpx; do
    read -r wall _ <"$work/$label.res"
    line=$(awk -v w="$wall" -v b="$base" -v l="${label/_/ -> }" 'BEGIN {
        printf "%s: %.2fx the time of GPX -> GPX (goal <= 1: %s)", l, (b > 0 ? w / b : 0),
               (w <= b ? "met" : "NOT met") }')
    echo "$line"
    [[ $line == *"NOT met"* ]] && status=1
done
exit $status
