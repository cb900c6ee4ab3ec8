#!/usr/bin/env bash
# Conversions under address-space limits (ulimit -v). Small files that decode
# to hundreds of MB, converted to GPX far below what holding (or writing) what
# they decode to takes:
#   cells.xlsx     1.6 MB; 150,000 rows name one 32,767-character shared
#                  string three times each
#   shared.xlsx    4 KB; 8,000 rows name one 32,767-character shared string
#   inline.xlsx    1 MB; 8,000 rows hold a 32,767-character inline string
#   labelsst.xls   400 KB; 8,000 LABELSST rows name one long shared string
#   links.loc      16 MB; one waypoint whose link runs over 16 MB of lines
# and files of very many small POIs, whose readers and writers allocate small
# pieces on several threads at once:
#   placemarks.kml 32 MB; ~360,000 one-point placemarks, to KML and OV2
#   blocks.mgln    16 MB; one category block per entry, to GPX, XLS, OV2, KML
#   records.ov2    4 MB; ~280,000 tiny records, to KML, CSV and XLS
# For each limit (256 MiB, 512 MiB and 2 GB unless given) and conversion it
# runs the conversion three times and prints the exit status (or the signal
# that ended the run), whether an output was written, the time, the peak
# memory and the messages. Goal for each run: no signal, done within 30 s;
# exit status 1 with no output and a message, or exit status 0 with the
# output written; and the same outcome in every run. Kept out of the test
# suite: how much address space a run has left under a limit depends on the
# machine (its number of threads), and a sanitizer build cannot run under one
# at all.
#
# usage: bench/out_of_memory_bench.sh [path/to/quorvin] [limit-bytes...]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
quorvin=$(readlink -f "${1:-$here/../build/quorvin}")
shift || true
limits=("$@")
[ ${#limits[@]} -gt 0 ] || limits=(268435456 536870912 2000000000)
runs=${QUORVIN_OOM_RUNS:-3} # each conversion this many times: the outcome must not vary
cap=${QUORVIN_OOM_CAP:-120} # seconds after which a run is stopped
slow=${QUORVIN_OOM_SLOW:-30} # seconds beyond which a run misses the goal
python=/usr/bin/python3
[ -x "$quorvin" ] || { echo "no quorvin binary at $quorvin" >&2; exit 2; }
command -v prlimit >/dev/null || { echo "prlimit is not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing" >&2; exit 2; }

. "$here/bench_lib.sh"
bench_work

$python - "$work/cells.xlsx" <<'PY'
import sys, zipfile
rows = 150000
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
pkg = "http://schemas.openxmlformats.org/package/2006/relationships"
parts = {
    "[Content_Types].xml":
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/></Types>',
    "_rels/.rels":
        f'<Relationships xmlns="{pkg}"><Relationship Id="rId1" '
        f'Type="{rel}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
    "xl/workbook.xml":
        f'<workbook {ns} xmlns:r="{rel}"><sheets>'
        '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels":
        f'<Relationships xmlns="{pkg}">'
        f'<Relationship Id="rId1" Type="{rel}/worksheet" Target="worksheets/sheet1.xml"/>'
        f'<Relationship Id="rId2" Type="{rel}/sharedStrings" Target="sharedStrings.xml"/>'
        '</Relationships>',
    "xl/sharedStrings.xml":
        f'<sst {ns} count="1" uniqueCount="1"><si><t>' + "x" * 32767 + "</t></si></sst>",
    "xl/worksheets/sheet1.xml":
        f"<worksheet {ns}><sheetData>"
        + "".join(f'<row r="{r}"><c r="A{r}" t="s"><v>0</v></c><c r="B{r}" t="s"><v>0</v></c>'
                  f'<c r="C{r}" t="s"><v>0</v></c></row>' for r in range(1, rows + 1))
        + "</sheetData></worksheet>",
}
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name, text in parts.items():
        z.writestr(name, text)
PY
crafted=$here/crafted
$python "$crafted/xlsx_shared_string_rows.xlsx.py" "$work/shared.xlsx" 4.2
$python "$crafted/xlsx_inline_strings.xlsx.py" "$work/inline.xlsx" 960
$python "$crafted/xls_labelsst.xls.py" "$work/labelsst.xls" 400
$python "$crafted/loc_link_lines.loc.py" "$work/links.loc" 16384
$python "$crafted/kml_tiny_placemarks.kml.py" "$work/placemarks.kml" 32768
$python "$crafted/mgln_searched_entries.mgln.py" "$work/blocks.mgln" 16384
$python "$crafted/ov2_tiny_records.ov2.py" "$work/records.ov2" 4096

conversions=(
    "cells.xlsx out.gpx" "shared.xlsx out.gpx" "inline.xlsx out.gpx" "labelsst.xls out.gpx"
    "links.loc out.gpx"
    "placemarks.kml out.kml" "placemarks.kml out.ov2"
    "blocks.mgln out.gpx" "blocks.mgln out.xls" "blocks.mgln out.ov2" "blocks.mgln out.kml"
    "records.ov2 out.kml" "records.ov2 out.csv" "records.ov2 out.xls"
)

missed=0
for limit in "${limits[@]}"; do
    for conversion in "${conversions[@]}"; do
        read -r input output <<<"$conversion"
        outcomes=""
        for run in $(seq "$runs"); do
            rm -f "$work/$output"
            set +e
            /usr/bin/time -f "%e %M" -o "$work/time" timeout "$cap" prlimit --as="$limit" \
                "$quorvin" "$work/$input" -o "$work/$output" >"$work/err" 2>&1
            status=$?
            set -e
            # time(1) reports a signal on a line of its own before the figures.
            read -r seconds kbytes < <(tail -1 "$work/time")
            signal=$(sed -n 's/^Command terminated by signal \([0-9]*\)$/\1/p' "$work/time")
            written=no
            [ -e "$work/$output" ] && written=yes
            if [ "$status" = 124 ]; then
                outcome="still running after $cap s"
            elif [ -n "$signal" ]; then
                outcome="signal $signal ($(kill -l "$signal"))"
            else
                outcome="exit status $status"
            fi
            outcomes+="$outcome/$written;"
            echo "$input -> $output under $limit bytes, run $run: $outcome," \
                "output written: $written, $seconds s," \
                "peak $(awk -v k="$kbytes" 'BEGIN { printf "%.0f MB", k / 1024 }')"
            [ "$run" = 1 ] && { grep -v -e '^ *$' -e 'TomTom' -e 'OV2' "$work/err" || true; } |
                cut -c1-160 | sed 's/^/  /'
            if [ -z "$signal" ] && [ "$status" != 124 ] &&
                awk -v s="$seconds" -v m="$slow" 'BEGIN { exit !(s <= m) }' &&
                { { [ "$status" = 1 ] && [ $written = no ] && [ -s "$work/err" ]; } ||
                    { [ "$status" = 0 ] && [ $written = yes ]; }; }; then
                :
            else
                echo "  goal NOT met"
                missed=1
            fi
        done
        if [ "$(tr ';' '\n' <<<"$outcomes" | sort -u | grep -c .)" != 1 ]; then
            echo "  outcome differs from run to run: $outcomes"
            missed=1
        fi
    done
done
exit $missed
