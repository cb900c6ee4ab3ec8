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
# Then the same for a sound start followed by zero bytes up to the same size,
# as a crash or a copy that set the size first leaves it: a file of 5,000 POIs
# of each input type, whole ("whole.kml") and its first half ("half.kml"). The
# goal is the same time and memory; the exit status and what is said must be
# those of the start alone with a few zero bytes after it (a line that differs
# ends in "differs"). An XLSX workbook is a ZIP archive, whose directory is
# looked for before the zero bytes behind it.
#
# Then the GPX, KML and LOC starts in UTF-16 of either byte order followed by
# zeros up to the same size (same goals), and the valid GPX file and its KML
# with 1 MiB and 8 MiB zeroed in the middle: the time and memory of the file
# without them, and one line on the records left out.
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

# The sound starts: GPX written by the generator, the other writable types
# converted from it, LOC and a geotagged JPEG written here.
"$python" "$here/gen_garmin_gpx.py" "$work/start.gpx" 5000
for ext in kml ov2 mgln csv xls xlsx; do
    "$quorvin" "$work/start.gpx" -o "$work/start.$ext" >/dev/null 2>&1 </dev/null
done
"$python" - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
with open(work + "/start.loc", "w", newline="\r\n") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<loc version="1.0" src="Groundspeak">\n')
    for i in range(1, 5001):
        f.write('<waypoint>\n\t<name id="GC%05d"><![CDATA[Cache %d]]></name>\n'
                '\t<coord lat="%.5f" lon="%.5f"/>\n\t<type>Geocache</type>\n</waypoint>\n'
                % (i, i, 47 + i / 10000, 8 + i / 10000))
    f.write('</loc>')  # no line end: the zero bytes go on on its last line
def entry(tag, kind, count, value):
    return struct.pack("<HHI", tag, kind, count) + value
gps_at, rationals_at = 8 + 18, 8 + 18 + 54
ifd0 = struct.pack("<H", 1) + entry(34853, 4, 1, struct.pack("<I", gps_at)) + struct.pack("<I", 0)
gps = (struct.pack("<H", 4) + entry(1, 2, 2, b"N\0\0\0") +
       entry(2, 5, 3, struct.pack("<I", rationals_at)) + entry(3, 2, 2, b"E\0\0\0") +
       entry(4, 5, 3, struct.pack("<I", rationals_at + 24)) + struct.pack("<I", 0))
rationals = struct.pack("<12I", 47, 1, 22, 1, 3000, 100, 8, 1, 32, 1, 1500, 100)
app1 = b"Exif\0\0" + b"II*\0" + struct.pack("<I", 8) + ifd0 + gps + rationals
with open(work + "/start.jpg", "wb") as f:
    f.write(b"\xFF\xD8\xFF\xE1" + struct.pack(">H", len(app1) + 2) + app1 +
            b"\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00" + b"\x12\x34" * 100 + b"\xFF\xD9")
PY

# said LABEL: what $work/LABEL.said holds, with the name of the input taken out.
said() { sed 's#[^ ]*/in\.[a-z0-9]*#IN#g' "$work/$1.said"; }
for ext in gpx kml loc csv ov2 mgln xls xlsx jpg; do
    size=$(stat -c %s "$work/start.$ext")
    for part in whole half; do
        keep=$size
        [ "$part" = half ] && keep=$((size / 2))
        # The start with a few zero bytes: what the reader says of it.
        { head -c "$keep" "$work/start.$ext"; head -c 4096 /dev/zero; } >"$work/in.$ext"
        runs=1 convert few "$work/in.$ext"
        read -r _ _ fewstatus <"$work/few.res"
        { head -c "$keep" "$work/start.$ext"; head -c $((bytes - keep)) /dev/zero; } >"$work/in.$ext"
        convert "$part" "$work/in.$ext"
        rm -f "$work/in.$ext"
        read -r seconds kbytes status <"$work/$part.res"
        verdict=$(awk -v s="$seconds" -v r="$reference" -v k="$kbytes" \
            'BEGIN { print (s > r || k > 1048576) ? "over" : "" }')
        if [ "$status" != "$fewstatus" ] || [ "$(said "$part")" != "$(said few)" ]; then
            verdict="$verdict differs"
        fi
        printf '%-10s %8s %8.1f %5s  %s %s\n' "$part.$ext" "$seconds" \
            "$(awk -v k="$kbytes" 'BEGIN { print k / 1024 }')" "$status" \
            "$(said "$part" | cut -c1-70)" "$verdict"
    done
done

# The markup types in UTF-16, either byte order, followed by zero bytes up to
# the same size: the zeros are neither read nor converted, so the goal is the
# same time and memory; what is said must be that of the UTF-16 start with a
# few zero bytes after it. "half" cuts the text in a record.
for ext in gpx kml loc; do
    for order in le be; do
        for part in whole half; do
            "$python" - "$work/start.$ext" "$work/in.$ext" "$order" "$part" <<'PY'
import sys
text = open(sys.argv[1], "rb").read().decode("utf-8")
if sys.argv[4] == "half":
    text = text[: len(text) // 2]
bom, codec = (b"\xff\xfe", "utf-16-le") if sys.argv[3] == "le" else (b"\xfe\xff", "utf-16-be")
open(sys.argv[2], "wb").write(bom + text.encode(codec))
PY
            keep=$(stat -c %s "$work/in.$ext")
            head -c 4096 /dev/zero >>"$work/in.$ext"
            runs=1 convert few "$work/in.$ext"
            read -r _ _ fewstatus <"$work/few.res"
            truncate -s "$keep" "$work/in.$ext"
            head -c $(((bytes - keep) & ~1)) /dev/zero >>"$work/in.$ext"
            label=$part-16$order
            convert "$label" "$work/in.$ext"
            rm -f "$work/in.$ext"
            read -r seconds kbytes status <"$work/$label.res"
            verdict=$(awk -v s="$seconds" -v r="$reference" -v k="$kbytes" \
                'BEGIN { print (s > r || k > 1048576) ? "over" : "" }')
            if [ "$status" != "$fewstatus" ] || [ "$(said "$label")" != "$(said few)" ]; then
                verdict="$verdict differs"
            fi
            printf '%-14s %8s %8.1f %5s  %s %s\n' "$label.$ext" "$seconds" \
                "$(awk -v k="$kbytes" 'BEGIN { print k / 1024 }')" "$status" \
                "$(said "$label" | cut -c1-70)" "$verdict"
        done
    done
done

# Blocks of zeros inside the valid file and its KML, as a crash leaves a page
# or more zeroed: 1 MiB and 8 MiB from the middle on. The goal is the time
# and memory of the file without them; the records the zeros touch are left
# out and said in one line.
"$quorvin" "$work/valid.gpx" -o "$work/valid.kml" >/dev/null 2>&1 </dev/null
for ext in gpx kml; do
    convert "valid-$ext" "$work/valid.$ext"
    read -r reference _ _ <"$work/valid-$ext.res"
    size=$(stat -c %s "$work/valid.$ext")
    for zeroed in 1 8; do
        cp "$work/valid.$ext" "$work/in.$ext"
        dd if=/dev/zero of="$work/in.$ext" bs=1M seek=$((size / 2)) oflag=seek_bytes \
            count="$zeroed" conv=notrunc status=none
        label=block$zeroed-$ext
        convert "$label" "$work/in.$ext"
        rm -f "$work/in.$ext"
        read -r seconds kbytes status <"$work/$label.res"
        verdict=$(awk -v s="$seconds" -v r="$reference" -v k="$kbytes" \
            'BEGIN { print (s > r * 1.1 + 0.05 || k > 1048576) ? "over" : "" }')
        printf '%-14s %8s %8.1f %5s  %s %s\n' "${zeroed}MiB.$ext" "$seconds" \
            "$(awk -v k="$kbytes" 'BEGIN { print k / 1024 }')" "$status" \
            "$(said "$label" | cut -c1-70)" "$verdict"
    done
done
rm -f "$work/valid.kml"

# Blocks zeroed inside the binary files (a crash, or a bad copy): the 5,000-POI
# start with 4 KiB, and with 64 KiB, zeroed at its middle, to set beside
# "whole" above. The goal: the records the zeros touch left out and counted,
# the rest read (or, where no record checks out after the zeros, the read
# stopped and said), in the time of the whole start.
for ext in ov2 mgln; do
    size=$(stat -c %s "$work/start.$ext")
    for block in 4096 65536; do
        at=$(((size / 2) & ~4095))
        cp "$work/start.$ext" "$work/in.$ext"
        head -c "$block" /dev/zero | dd of="$work/in.$ext" bs=4096 seek=$((at / 4096)) conv=notrunc 2>/dev/null
        truncate -s "$size" "$work/in.$ext"
        convert zeroed "$work/in.$ext"
        read -r seconds kbytes status <"$work/zeroed.res"
        printf '%-10s %8s %8.1f %5s  %s\n' "$((block / 1024))k.$ext" "$seconds" \
            "$(awk -v k="$kbytes" 'BEGIN { print k / 1024 }')" "$status" \
            "$(said zeroed | cut -c1-70)"
        rm -f "$work/in.$ext"
    done
done

# CSV files touched by zero bytes, beside a valid CSV file of the same size
# (the sound start repeated): the start cut inside its last record and
# followed by zero bytes, the whole start as UTF-16 followed by them, and the
# valid file with 1 MiB zeroed a sixteenth of the way in (before the most
# POIs a list holds). Goal: the time and memory of the
# valid CSV file at most, and what is said is the left-out line (cut off, or
# damaged) or nothing.
"$python" - "$work/start.csv" "$work/valid.csv" "$bytes" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().splitlines(keepends=True)[1:]
size, out = int(sys.argv[3]), open(sys.argv[2], "wb")
written = 0
while written < size:
    for line in lines:
        if written + len(line) > size:
            break
        out.write(line)
        written += len(line)
    else:
        continue
    break
PY
last=$(sed -n '$=' "$work/start.csv")
keep=$(($(head -n $((last - 1)) "$work/start.csv" | wc -c) + 12))
{ head -c "$keep" "$work/start.csv"; head -c $((bytes - keep)) /dev/zero; } >"$work/cut.csv"
"$python" - "$work/start.csv" "$work/u16.csv" <<'PY'
import sys
text = open(sys.argv[1], "rb").read().decode("utf-8", "replace")
open(sys.argv[2], "wb").write(b"\xff\xfe" + text.encode("utf-16-le"))
PY
size16=$(stat -c %s "$work/u16.csv")
head -c $((bytes - size16)) /dev/zero >>"$work/u16.csv"
cp "$work/valid.csv" "$work/block.csv"
dd if=/dev/zero of="$work/block.csv" bs=1M count=1 seek=$((mib / 16)) conv=notrunc status=none
convert validcsv "$work/valid.csv"
read -r csvref _ _ <"$work/validcsv.res"
for label in validcsv cut u16 block; do
    [ "$label" = validcsv ] || convert "$label" "$work/$label.csv"
    read -r seconds kbytes status <"$work/$label.res"
    verdict=$(awk -v s="$seconds" -v r="$csvref" -v k="$kbytes" \
        'BEGIN { print (s > r * 1.1 + 0.05 || k > 1048576) ? "over" : "" }')
    printf '%-10s %8s %8.1f %5s  %s %s\n' "$label.csv" "$seconds" \
        "$(awk -v k="$kbytes" 'BEGIN { print k / 1024 }')" "$status" \
        "$(sed 's#[^ ]*/[a-z0-9]*\.csv#IN#g' "$work/$label.said" | cut -c1-70)" "$verdict"
done
