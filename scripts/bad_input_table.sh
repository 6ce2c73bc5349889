#!/usr/bin/env bash
# Runs the built program against bad stores, outputs and arguments and prints a Markdown table:
# each case with its exit code, what the program said on standard error, and the stored best
# before and after. Usage: scripts/bad_input_table.sh [BUILD_DIR]   (default: build)
set -u
build=${1:-build}
exe=$(realpath "$build/app/quarnyx")
lib=$(realpath "$build/assets/quarnyx.swf")
work=$(mktemp -d /tmp/quarnyx-table.XXXXXX)
chmod 755 "$work"
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
sol=quarnyxSharedObjectID.sol

# Start, park the ship below the enemies, then sweep and fire: a game that scores.
play=$work/play.txt
{
  echo "6100 down 574 396"; echo "6150 up 574 396"
  for i in $(seq 20); do echo "6200 key-down 40"; done
  t=6300; key=39
  while [ $((t + 1600)) -lt 20000 ]; do
    echo "$t key-down $key"
    for k in $(seq 0 50 1550); do echo "$((t + k)) key-down 32"; echo "$((t + k + 10)) key-up 32"; done
    echo "$((t + 1600)) key-up $key"
    t=$((t + 1650)); key=$((key == 39 ? 37 : 39))
  done
} > "$play"
chmod 644 "$play"

# The best in a store folder ("-" when there is no readable store file).
best() {
  python3 - "$1/$sol" <<'PY'
import os, stat, struct, sys
p = sys.argv[1]
try:
    if not stat.S_ISREG(os.stat(p).st_mode): raise OSError
    b = open(p, 'rb').read(4 << 20)
except OSError:
    print('-'); sys.exit()
k = b'\x00\x09highScore\x00'
i = b.find(k)
print('%g' % struct.unpack('>d', b[i + len(k):i + len(k) + 8])[0] if i >= 0 else '-')
PY
}
write_best() {  # folder best [extra]: extra "nulls:N" adds a strict array of N nulls, "fill:N" a
  mkdir -p "$1"  # string that brings the file to N bytes; best "-" stores none
  python3 - "$1/$sol" "$2" "${3:-}" <<'PY'
import struct, sys
path, best, extra = sys.argv[1:4]
name = b'quarnyxSharedObjectID'
def entry(key, value): return struct.pack('>H', len(key)) + key + value + b'\x00'
head = b'TCSO\x00\x04\x00\x00\x00\x00' + struct.pack('>H', len(name)) + name + b'\x00\x00\x00\x00'
body = b'' if best == '-' else entry(b'highScore', b'\x00' + struct.pack('>d', float(best)))
kind, _, n = extra.partition(':')
if kind == 'nulls':
    body += entry(b'nulls', b'\x0a' + struct.pack('>I', int(n)) + b'\x05' * int(n))
elif kind == 'fill':
    left = int(n) - 6 - len(head) - len(body) - len(entry(b'notes', b'\x0c' + b'\x00' * 4))
    body += entry(b'notes', b'\x0c' + struct.pack('>I', left) + b'n' * left)
body = head + body
open(path, 'wb').write(b'\x00\xbf' + struct.pack('>I', len(body)) + body)
PY
}

echo "| case | exit | standard error | best before | best after |"
echo "|---|---|---|---|---|"
row() {  # name, code, stderr file, before, after
  local said
  said=$(sed -e "s|$work|…|g" -e 's/|/\\|/g' "$3" | head -1)
  [ -z "$said" ] && said="(nothing)"
  echo "| $1 | $2 | ${said} | $4 | $5 |"
}
# case name, store preparation (a shell function taking the folder), extra arguments, command prefix
store_case() {
  local name=$1 prep=$2 prefix=${3:-}
  local s=$work/$name/store err=$work/$name/err
  mkdir -p "$s"; chmod 777 "$work/$name"
  $prep "$s"
  local before; before=$(chmod u+r "$s/$sol" 2>/dev/null; best "$s"); [ "$name" = no-permission ] && chmod 000 "$s/$sol"
  local tmps; tmps=$(ls "$s" | grep -c "\.tmp")
  $prefix "$exe" --headless --library "$lib" --seed 1 --run-ms 20000 --input "$play" --store-dir "$s" \
      >/dev/null 2>"$err"
  local code=$?
  [ -n "$holder" ] && { kill "$holder"; wait "$holder" 2>/dev/null; holder=""; }
  chmod u+r "$s/$sol" 2>/dev/null
  [ "$tmps" -gt 0 ] && name="$name ($(ls "$s" | grep -c "\.tmp") left after)"
  row "$name" "$code" "$err" "$before" "$(best "$s")"
}

none() { :; }
corrupt() { echo "this is no store" > "$1/$sol"; }
huge() { write_best "$1" 9000; truncate -s 2M "$1/$sol"; }
folder() { mkdir -p "$1/$sol/inside"; }
fifo() { mkfifo "$1/$sol"; }
device() { ln -s /dev/zero "$1/$sol"; }
folderlink() { ln -s /tmp "$1/$sol"; }
noperm() { write_best "$1" 9000; chmod 000 "$1/$sol"; }
leftovers() { write_best "$1" 100; for i in $(seq 103); do echo half > "$1/$sol.tmp$((1000 + i))"; done; }

# Another program holding a lock file (a file or a folder) until the case ends.
holder=""
hold() {
  python3 -c 'import fcntl, os, sys, time; fcntl.flock(os.open(sys.argv[1], os.O_RDONLY), fcntl.LOCK_EX); time.sleep(1000)' "$1" &
  holder=$!
  for _ in $(seq 100); do flock -n "$1" true || break; sleep 0.05; done
}
# Lock files no ordinary user can write; the store folder itself is open to all.
rootlock() { write_best "$1" 100; chmod 777 "$1"; touch "$1/$sol.lock"; chmod 444 "$1/$sol.lock"; }
rootlock_held() { rootlock "$1"; hold "$1/$sol.lock"; }
lockfolder() { write_best "$1" 100; chmod 777 "$1"; mkdir "$1/$sol.lock"; }
lockfolder_held() { lockfolder "$1"; hold "$1/$sol.lock"; }
locklink() { write_best "$1" 100; ln -s "$1/nowhere" "$1/$sol.lock"; }
readonlyfolder() { write_best "$1" 100; chmod 555 "$1"; }
nearcap() { write_best "$1" - fill:$(((1 << 20) - 10)); cp "$1/$sol" "$1/../copy"; }

store_case "fresh store (for comparison)" none
store_case "corrupt content" corrupt
store_case "2 MiB file" huge
store_case "folder in its place" folder
store_case "FIFO in its place" fifo
store_case "link to /dev/zero" device
store_case "link to a folder" folderlink
asuser=""
[ "$(id -u)" = 0 ] && asuser="setpriv --reuid=65534 --regid=65534 --clear-groups"
store_case no-permission noperm "$asuser"
store_case "103 temporary files of killed writes" leftovers
store_case "lock file not writable (run as another user), held by another program" rootlock_held "$asuser"
store_case "lock file not writable (run as another user), free" rootlock "$asuser"
store_case "folder as the lock file, held by another program" lockfolder_held "$asuser"
store_case "folder as the lock file, free" lockfolder "$asuser"
store_case "dangling link as the lock file" locklink
store_case "store folder not writable (run as another user)" readonlyfolder "$asuser"
store_case "store 10 bytes under the 1 MiB cap, without a best" nearcap
cmp -s "$work/store 10 bytes under the 1 MiB cap, without a best/copy" \
    "$work/store 10 bytes under the 1 MiB cap, without a best/store/$sol" && echo "| (its file after) | | unchanged | | |" \
    || echo "| (its file after) | | changed: $(stat -c %s "$work/store 10 bytes under the 1 MiB cap, without a best/store/$sol") bytes | | |"

# A strict array of 1,000,000 nulls (0.95 MiB) beside the best: the game writes, then starts again.
s=$work/nulls/store; write_best "$s" 100 nulls:1000000
"$exe" --headless --library "$lib" --seed 1 --run-ms 20000 --input "$play" --store-dir "$s" >/dev/null 2>"$work/nulls/err"
code=$?
row "store with a strict array of 1,000,000 nulls ($(stat -c %s "$s/$sol") bytes after)" $code "$work/nulls/err" 100 "$(best "$s")"
before=$(best "$s")
"$exe" --headless --library "$lib" --seed 1 --run-ms 1000 --store-dir "$s" >/dev/null 2>"$work/nulls/err2"
code=$?
row "the same store, next start" $code "$work/nulls/err2" "$before" "$(best "$s")"

# Two damaged stores in a row: each is kept under a name of its own.
s=$work/damaged/store
for i in 1 2; do
  mkdir -p "$s"; echo "damaged store $i" > "$s/$sol"
  "$exe" --headless --library "$lib" --seed 1 --run-ms 20000 --input "$play" --store-dir "$s" >/dev/null 2>"$work/damaged/err"
  code=$?
  row "damaged store, time $i (kept: $(cd "$s" && grep -H "damaged" $sol.corrupt* | paste -sd "," -))" $code "$work/damaged/err" - "$(best "$s")"
done

# A store folder below a regular file: no one, not even root, can write there.
mkdir -p "$work/under"; echo x > "$work/under/plain"
"$exe" --headless --library "$lib" --seed 1 --run-ms 20000 --input "$play" --store-dir "$work/under/plain/store" \
    >/dev/null 2>"$work/under/err"
row "store folder below a regular file (every write fails)" $? "$work/under/err" - -

# Two programs at once: the first holds the store for as long as it runs.
s=$work/two/store; write_best "$s" 9000
"$exe" --headless --library "$lib" --seed 2 --run-ms 100000000000 --store-dir "$s" >/dev/null 2>"$work/two/first" &
first=$!
for _ in $(seq 600); do flock -n "$s/$sol.lock" true || break; sleep 0.1; done
"$exe" --headless --library "$lib" --seed 1 --run-ms 20000 --input "$play" --store-dir "$s" >/dev/null 2>"$work/two/err"
code=$?
kill "$first" 2>/dev/null; wait "$first" 2>/dev/null
row "second program while a first one runs" $code "$work/two/err" 9000 "$(best "$s")"

# Killed in the middle of play, again and again, then started once more.
s=$work/killed/store; mkdir -p "$s"
for i in $(seq 30); do
  "$exe" --headless --library "$lib" --seed "$i" --run-ms 20000 --input "$play" --store-dir "$s" >/dev/null 2>&1 &
  pid=$!; sleep "0.$((RANDOM % 9 + 1))"; kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
done
left=$(ls "$s" | grep -c "\.tmp" || true)
before=$(best "$s")
"$exe" --headless --library "$lib" --seed 1 --run-ms 20000 --input "$play" --store-dir "$s" >/dev/null 2>"$work/killed/err"
code=$?
row "30 runs killed with SIGKILL, then one more ($left temporary files before, $(ls "$s" | grep -c "\.tmp" || true) after)" \
    $code "$work/killed/err" "$before" "$(best "$s")"

other() {  # name, arguments
  "$exe" --headless --library "$lib" --seed 1 --run-ms 8000 $2 >/dev/null 2>"$work/other.err"
  row "$1" $? "$work/other.err" - -
}
other "--trace /dev/full" "--input $play --trace /dev/full"
other "--sound-log /dev/full" "--input $play --sound-log /dev/full"
other "--input naming a folder" "--input $work"
other "--window 9000x480" "--window 9000x480"
printf '100 down 1 2\n200 \033]0;pwned\007%s\n' "$(head -c 300 /dev/zero | tr '\0' x)" > "$work/evil.txt"
other "input script with escape bytes and a long word" "--input $work/evil.txt"
head -c 100000 /dev/zero | tr '\0' 9 > "$work/oneline.txt"
other "input script of one 100 kB line" "--input $work/oneline.txt"
