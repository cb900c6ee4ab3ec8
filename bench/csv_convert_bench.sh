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

work=$(mktemp -d /tmp/quorvin-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME/Drennix/Quorvin" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# Profile 2: one column per field of the generated waypoints.
columns=(Longitude Latitude Elevation Time "POI Name" Comment Description Symbol Proximity
         Display Category Address City State Country "Post Code" Phone Fax Speed)
{
    echo '; Quorvin settings'
    echo '[Software\Drennix\Quorvin\CSV_Fields\CSV Profile 2]'
    n=1
    for c in "${columns[@]}"; do
        echo "Col$n=S:$c"
        n=$((n + 1))
    done
} >"$XDG_CONFIG_HOME/Drennix/Quorvin/settings.reg"

input=$work/in.gpx
echo "generating $count waypoints ..."
python3 "$here/gen_garmin_gpx.py" "$input" "$count"
# The profile is chosen once; it stays current for the runs after it.
"$quorvin" -c 2 -o "$work/none.txt" >/dev/null 2>&1 || true

# once LABEL CMD...: one timed run; keeps the best wall time (and the CPU
# seconds and peak memory of that run) in $work/LABEL.res as
# "wall cpu kbytes".
once() {
    local label=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$work/$label.time" "$@" >"$work/$label.out" 2>&1 || {
        echo "$label failed:" >&2
        tail -5 "$work/$label.out" >&2
        exit 1
    }
    local w u s m
    read -r w u s m <"$work/$label.time"
    local cpu
    cpu=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
    if [ ! -f "$work/$label.res" ] || awk -v a="$w" -v f="$work/$label.res" \
        'BEGIN { getline line < f; split(line, b, " "); exit !(a < b[1]) }'; then
        echo "$w $cpu $m" >"$work/$label.res"
    fi
}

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
