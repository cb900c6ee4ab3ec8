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

# shellcheck source=bench_lib.sh
source "$here/bench_lib.sh"
bench_work

# Profile 2: one column per field of the generated waypoints, 20 in all.
columns=(Longitude Latitude Elevation Time "POI Name" Comment Description Symbol Proximity
         Display Category Address City State Country "Post Code" Phone Phone2 Fax Speed)
write_profile 2 "${columns[@]}"
"$quorvin" -c 2 -o "$work/none.txt" >/dev/null 2>&1 || true

echo "generating $big and $small waypoints ..."
python3 "$here/gen_garmin_gpx.py" "$work/big.gpx" "$big"
python3 "$here/gen_garmin_gpx.py" "$work/small.gpx" "$small"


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
