#!/usr/bin/env bash
# Files of zero bytes, as a crash leaves them behind, under the name of every
# input type (CSV, KML, LOC, OV2, MGLN, GPX, XLS, XLSX, JPG), each converted
# with "quorvin FILE -o out.gpx" beside a valid GPX file of the same size
# (bench/gen_garmin_gpx.py). One line per file gives the wall time, the peak
# memory, the exit status and the first line said. Goal for each file of zero
# bytes: exit status 1 with the reader's message, in no more time than the
# valid GPX file takes and in at most 1 GiB; a line that misses it ends in
# "over". Each conversion runs three times and the fastest run counts.
#
# usage: bench/zero_files_bench.sh [path/to/quorvin] [size in MiB (256)]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
quorvin=$(readlink -f "${1:-$here/../build/quorvin}")
mib=${2:-256}
runs=${QUORVIN_ZERO_RUNS:-3}
python=/usr/bin/python3
[ -x "$quorvin" ] || { echo "no quorvin binary at $quorvin" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing" >&2; exit 2; }
[ -x "$python" ] || { echo "$python is missing" >&2; exit 2; }

# shellcheck source=bench_lib.sh
source "$here/bench_lib.sh"
bench_work

bytes=$((mib << 20))
# Real zero bytes on disk, not a sparse file, as a crash leaves them.
head -c "$bytes" /dev/zero >"$work/zeros"
# The valid file: about 1 KB a waypoint.
"$python" "$here/gen_garmin_gpx.py" "$work/valid.gpx" $((bytes / 1008 + 1))

# convert LABEL FILE: the fastest of $runs conversions, with settings of their
# own; leaves "seconds kbytes status" in $work/LABEL.res and what the fastest
# run said in $work/LABEL.said.
convert() {
    local label=$1 file=$2 best="" k
    for ((k = 0; k < runs; k++)); do
        local run=$work/run
        rm -rf "$run"
        mkdir -p "$run/home" "$run/config/Drennix/Quorvin" "$run/cache" "$run/runtime"
        chmod 700 "$run/runtime"
        local status=0
        HOME=$run/home XDG_CONFIG_HOME=$run/config XDG_CACHE_HOME=$run/cache \
            XDG_RUNTIME_DIR=$run/runtime \
            /usr/bin/time -f "%e %M" -o "$work/time" \
            "$quorvin" "$file" -o "$run/out.gpx" >"$work/said" 2>&1 || status=$?
        local seconds kbytes
        read -r seconds kbytes < <(tail -1 "$work/time")
        if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$seconds
            echo "$seconds $kbytes $status" >"$work/$label.res"
            # The OV2 terms come first; the reader's own line is the last before
            # the run's summary, or the summary's reason when the reader said
            # nothing.
            grep -v '^$' "$work/said" | grep -v '^Nothing was written' | tail -1 \
                >"$work/$label.said" || true
            [ -s "$work/$label.said" ] ||
                sed -n 's/^Nothing was written to .*: //p' "$work/said" >"$work/$label.said"
        fi
        rm -rf "$run"
    done
}

echo "program: $quorvin"
echo "size: $mib MiB"
convert valid "$work/valid.gpx"
read -r reference refkb refstatus <"$work/valid.res"
printf '%-10s %8s %8s %5s  %s\n' file s MB exit said
printf '%-10s %8s %8.1f %5s  %s\n' valid.gpx "$reference" "$(awk -v k="$refkb" 'BEGIN { print k / 1024 }')" \
    "$refstatus" "$(stat -c %s "$work/valid.gpx") bytes"
for ext in csv kml loc ov2 mgln gpx xls xlsx jpg; do
    ln -f "$work/zeros" "$work/zeros.$ext"
    convert "$ext" "$work/zeros.$ext"
    read -r seconds kbytes status <"$work/$ext.res"
    verdict=$(awk -v s="$seconds" -v r="$reference" -v k="$kbytes" -v x="$status" \
        'BEGIN { print (s > r || k > 1048576 || x != 1) ? "over" : "" }')
    printf '%-10s %8s %8.1f %5s  %s %s\n' "zeros.$ext" "$seconds" \
        "$(awk -v k="$kbytes" 'BEGIN { print k / 1024 }')" "$status" \
        "$(cut -c1-70 "$work/$ext.said")" "$verdict"
done
