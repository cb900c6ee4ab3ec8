#!/usr/bin/env bash
# Workbooks with "quorvin -o", through a column profile of 20 columns that
# carries every field of the generated Garmin waypoints: 500,000 POIs
# GPX -> XLSX and that XLSX -> GPX, and 65,535 POIs (65,536 rows with the
# header, a full XLS sheet) GPX -> XLS and that XLS -> GPX. Prints the best
# wall time of each with the CPU time and peak memory of that run, and checks
# that every POI came back.
#
# usage: bench/workbook_convert_bench.sh [path/to/quorvin] [xlsx POIs] [xls POIs] [runs]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
quorvin=$(readlink -f "${1:-$here/../build/quorvin}")
big=${2:-500000}
small=${3:-65535}
runs=${4:-3}
[ -x "$quorvin" ] || { echo "no quorvin binary at $quorvin" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing" >&2; exit 2; }

work=$(mktemp -d /tmp/quorvin-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME/Drennix/Quorvin" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# Profile 2: one column per field of the generated waypoints, 20 in all.
columns=(Longitude Latitude Elevation Time "POI Name" Comment Description Symbol Proximity
         Display Category Address City State Country "Post Code" Phone Phone2 Fax Speed)
{
    echo '; Quorvin settings'
    echo '[Software\Drennix\Quorvin\CSV_Fields\CSV Profile 2]'
    n=1
    for c in "${columns[@]}"; do
        echo "Col$n=S:$c"
        n=$((n + 1))
    done
} >"$XDG_CONFIG_HOME/Drennix/Quorvin/settings.reg"
"$quorvin" -c 2 -o "$work/none.txt" >/dev/null 2>&1 || true

echo "generating $big and $small waypoints ..."
python3 "$here/gen_garmin_gpx.py" "$work/big.gpx" "$big"
python3 "$here/gen_garmin_gpx.py" "$work/small.gpx" "$small"

# once LABEL CMD...: one timed run; keeps the best wall time (with the CPU
# seconds and peak memory of that run) in $work/LABEL.res as "wall cpu kbytes".
once() {
    local label=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$work/$label.time" "$@" >"$work/$label.out" 2>&1 || {
        echo "$label failed:" >&2
        tail -5 "$work/$label.out" >&2
        exit 1
    }
    local w u s m cpu
    read -r w u s m <"$work/$label.time"
    cpu=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
    if [ ! -f "$work/$label.res" ] || awk -v a="$w" -v f="$work/$label.res" \
        'BEGIN { getline line < f; split(line, b, " "); exit !(a < b[1]) }'; then
        echo "$w $cpu $m" >"$work/$label.res"
    fi
}

for ((k = 0; k < runs; k++)); do
    once gpx_xlsx "$quorvin" "$work/big.gpx" -o "$work/big.xlsx"
    once xlsx_gpx "$quorvin" "$work/big.xlsx" -o "$work/big_back.gpx"
    once gpx_xls "$quorvin" "$work/small.gpx" -o "$work/small.xls"
    once xls_gpx "$quorvin" "$work/small.xls" -o "$work/small_back.gpx"
done

status=0
waypoints() { grep -c '<wpt ' "$1"; }
for pair in "big_back.gpx $big" "small_back.gpx $small"; do
    set -- $pair
    got=$(waypoints "$work/$1")
    [ "$got" -eq "$2" ] || { echo "$1: $got waypoints, not $2" >&2; status=1; }
done
echo "files: $(du -h "$work/big.xlsx" | cut -f1) XLSX ($big POIs), $(du -h "$work/small.xls" | cut -f1) XLS ($small POIs), ${#columns[@]} columns"

printf '\n%-14s %9s %10s %10s %12s\n' conversion POIs "wall (s)" "cpu (s)" "peak (MB)"
for label in gpx_xlsx xlsx_gpx gpx_xls xls_gpx; do
    read -r wall cpu rss <"$work/$label.res"
    n=$big
    [[ $label == *xls_* || $label == *_xls ]] && n=$small
    printf '%-14s %9s %10.2f %10.2f %12.1f\n' "${label/_/ -> }" "$n" "$wall" "$cpu" \
        "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
done
exit $status
