#!/usr/bin/env bash
# Converts a 500000-waypoint Garmin GPX file to GPX and to KML with
# "quorvin -o" and with gpsbabel, and prints wall time and peak memory of each
# and quorvin's ratios to gpsbabel (goal: time ratio <= 0.2, memory <= 0.6).
#
# usage: bench/convert_bench.sh [path/to/quorvin] [waypoints]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
quorvin=${1:-$here/../build/quorvin}
count=${2:-500000}
quorvin=$(readlink -f "$quorvin")
[ -x "$quorvin" ] || { echo "no quorvin binary at $quorvin" >&2; exit 2; }
command -v gpsbabel >/dev/null || { echo "gpsbabel is not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing" >&2; exit 2; }

work=$(mktemp -d /tmp/quorvin-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
# Quorvin keeps settings and work files per user: give the runs their own.
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

input=$work/in.gpx
echo "generating $count waypoints ..."
python3 "$here/gen_garmin_gpx.py" "$input" "$count"
echo "input: $(du -h "$input" | cut -f1)"
cat "$input" >/dev/null # same page-cache state for every run

# run LABEL CMD... : prints "seconds kbytes" into $work/LABEL.res
run() {
    local label=$1
    shift
    /usr/bin/time -v -o "$work/$label.time" "$@" >"$work/$label.out" 2>&1 || {
        echo "$label failed:" >&2
        tail -5 "$work/$label.out" >&2
        exit 1
    }
    local wall rss
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/$label.time")
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/$label.time")
    # h:mm:ss or m:ss(.ss) to seconds
    wall=$(awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }' <<<"$wall")
    echo "$wall $rss" >"$work/$label.res"
}

for fmt in gpx kml; do
    run "quorvin_$fmt" "$quorvin" "$input" -o "$work/q.$fmt"
    run "gpsbabel_$fmt" gpsbabel -i gpx -f "$input" -o "$fmt" -F "$work/b.$fmt"
    [ -s "$work/q.$fmt" ] || { echo "quorvin wrote no $fmt output" >&2; exit 1; }
done

printf '\n%-6s %-9s %10s %12s\n' format program "wall (s)" "peak (MB)"
for fmt in gpx kml; do
    for prog in quorvin gpsbabel; do
        read -r wall rss <"$work/${prog}_$fmt.res"
        printf '%-6s %-9s %10.2f %12.1f\n' "$fmt" "$prog" "$wall" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
    done
done
echo
status=0
for fmt in gpx kml; do
    read -r qw qr <"$work/quorvin_$fmt.res"
    read -r bw br <"$work/gpsbabel_$fmt.res"
    line=$(awk -v qw="$qw" -v bw="$bw" -v qr="$qr" -v br="$br" -v f="$fmt" 'BEGIN {
        t = (qw > 0) ? bw / qw : 0; m = qr / br;
        ok = (t >= 5 && m <= 0.6) ? "met" : "NOT met";
        printf "%s: quorvin is %.1fx faster than gpsbabel, uses %.2fx its peak memory (goal >= 5x, <= 0.6x: %s)", f, t, m, ok }')
    echo "$line"
    [[ $line == *"NOT met"* ]] && status=1
done
exit $status
