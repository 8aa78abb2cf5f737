#!/usr/bin/env bash
# Power cuts after acknowledgements: how many of the presses, cards,
# settings stores, back-ups and restores the program acknowledged are there
# when the machine comes back.
#
# As root (loop devices, mounts), by hand or beside the sanitizer runs; not
# a ctest test. An ext4 file system on an image on a loop device. The
# program's press path, card path, settings store, back-up and restore
# (build/tools/power_cut_run) write into a competition on it, one item every
# INTERVAL_MS, and print each acknowledgement. A while after the last one the program is killed and the
# image copied at once, as the disk is then: what the file system holds in
# memory only is not in the copy (the cut). Where the device mapper is there,
# the device is suspended without a flush for the copy, so nothing reaches the
# disk while it is made; without it a commit of the file system's journal in
# the few milliseconds of the copy can still reach it (that only ever keeps
# more). The copy is mounted (ext4 replays its journal as after a restart),
# the kept presses are stored as a start stores them, and the acknowledged
# items are counted: a press or card stored, the settings of the last store,
# each back-up whole (database, settings, card log), the competition and card
# log of the last restore.
#
#   bash scripts/power-cut-test.sh [build folder]
#
# Environment: DELAYS (seconds from the last acknowledgement to the cut,
# "0.2 1.5 3.5 6.5 12"), REPEAT (rounds per delay and kind, 2), ITEMS (items
# per round, 5), INTERVAL_MS (300), KINDS ("presses cards settings backup
# restore"). Prints a line per round and, per kind, cuts, acknowledged, lost
# and the cuts that kept everything acknowledged; exit code 1 when anything
# acknowledged was lost.
set -euo pipefail

build=${1:-build}
run=$(readlink -f "$build/tools/power_cut_run")
[ -x "$run" ] || { echo "no $build/tools/power_cut_run (ninja -C $build power_cut_run)" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "run as root: the test needs loop devices and mounts" >&2; exit 2; }

delays=${DELAYS:-0.2 1.5 3.5 6.5 12}
repeat=${REPEAT:-2}
items=${ITEMS:-5}
interval=${INTERVAL_MS:-300}
kinds=${KINDS:-presses cards settings backup restore}

work=$(mktemp -d /var/tmp/power-cut.XXXXXX)
name=pcut$$
image=$work/disk.img
copy=$work/copy.img
mnt=$work/mnt
cmnt=$work/copy-mnt
mkdir -p "$mnt" "$cmnt"
loop=
cloop=
pid=

cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    [ -n "$name" ] && dmsetup resume "$name" 2>/dev/null || true
    mountpoint -q "$cmnt" && umount "$cmnt" || true
    [ -n "$cloop" ] && losetup -d "$cloop" 2>/dev/null || true
    mountpoint -q "$mnt" && umount "$mnt" || true
    [ -n "$name" ] && dmsetup remove "$name" 2>/dev/null || true
    [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

truncate -s 256M "$image"
loop=$(losetup -f --show "$image")
device=$loop
if dmsetup create "$name" --table "0 $(blockdev --getsz "$loop") linear $loop 0" 2>/dev/null; then
    device=/dev/mapper/$name
else
    name=
    echo "no device mapper: the image is copied right after the kill" >&2
fi
mkfs.ext4 -q "$device"
mount "$device" "$mnt"

declare -A cuts acked lost rounds_lost
total_lost=0
round=0
for kind in $kinds; do
    cuts[$kind]=0; acked[$kind]=0; lost[$kind]=0; rounds_lost[$kind]=0
    for delay in $delays; do
        for ((r = 1; r <= repeat; r++)); do
            round=$((round + 1))
            dir=$mnt/r$round
            # The competition folder, and beside it what the kind writes
            # besides: the feed files, the card log, or a folder for the card
            # log and the back-ups.
            wk=$dir/PXWK0001
            case $kind in
            presses) side=Warteschlangen ;;
            cards) side=karten.log ;;
            *) side=neben ;;
            esac
            mkdir -p "$wk"
            "$run" make "$kind" "$wk" "$dir/$side" "$items"
            sync # the competition as it was made is on the disk: the round counts only what follows
            out=$work/out$round
            : >"$out"
            "$run" "$kind" "$wk" "$dir/$side" "$items" "$interval" >"$out" &
            pid=$!
            for ((t = 0; t < 600; t++)); do
                grep -q "^ack $items\$" "$out" && break
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.05
            done
            sleep "$delay"
            # The cut: nothing that is not on the disk now gets there.
            [ -n "$name" ] && dmsetup suspend --nolockfs --noflush "$name"
            kill -9 "$pid" 2>/dev/null || true
            cp --sparse=always "$image" "$copy"
            [ -n "$name" ] && dmsetup resume "$name"
            # (A program in the middle of a sync ends only once the device
            # answers again.)
            wait "$pid" 2>/dev/null || true
            pid=
            n=$(grep -c '^ack ' "$out" || true)
            # The machine back: the copy mounted (its journal replayed), the
            # program counting on it.
            cloop=$(losetup -f --show "$copy")
            mount "$cloop" "$cmnt"
            cdir=$cmnt/r$round
            said=$("$run" count "$kind" "$cdir/PXWK0001" "$cdir/$side" "$n" 2>"$work/err" || true)
            notes=$(tr '\n' ';' <"$work/err")
            umount "$cmnt"
            losetup -d "$cloop"
            cloop=
            rm -f "$copy"
            l=$(sed -n 's/.*lost \([0-9]*\).*/\1/p' <<<"$said")
            l=${l:-$n}
            echo "$kind round $round: cut ${delay} s after acknowledgement $n: $said${notes:+ ($notes)}"
            cuts[$kind]=$((cuts[$kind] + 1))
            acked[$kind]=$((acked[$kind] + n))
            lost[$kind]=$((lost[$kind] + l))
            [ "$l" -gt 0 ] && rounds_lost[$kind]=$((rounds_lost[$kind] + 1))
            total_lost=$((total_lost + l))
            rm -rf "$dir"
        done
    done
done
for kind in $kinds; do
    echo "$kind: cuts ${cuts[$kind]}, acknowledged ${acked[$kind]}, lost ${lost[$kind]} (in ${rounds_lost[$kind]} of ${cuts[$kind]} cuts), kept in $((cuts[$kind] - rounds_lost[$kind])) of ${cuts[$kind]} cuts"
done
[ "$total_lost" -eq 0 ]
