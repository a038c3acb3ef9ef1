#!/bin/bash
# The README's recipe for a corpus too big for one machine, end to end on
# this machine: a Dask scheduler and two workers on the loopback address,
# scripts/corpus over Wine's 64-bit DLLs. Its reduce ("who exports
# RtlAllocateHeap") must find what kestrove-names -A -r finds alone, and
# its JSON Lines must be those of one kestrove-names --json-lines over the
# same files.
#   tests/cli/check_corpus.sh KESTROVE-NAMES
set -euo pipefail
names=$(realpath "$1")
source=$(cd "$(dirname "$0")/../.." && pwd)
corpus=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
[ -d "$corpus" ] || { echo "no $corpus (wine64)" >&2; exit 1; }
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
scheduler=tcp://127.0.0.1:$port
dask scheduler --host 127.0.0.1 --port "$port" --no-dashboard >scheduler.log 2>&1 &
pids+=($!)
for i in 1 2; do
  KESTROVE_NAMES=$names dask worker "$scheduler" --host 127.0.0.1 --nthreads 1 \
    --no-dashboard --local-directory "$work/worker$i" >"worker$i.log" 2>&1 &
  pids+=($!)
done
# Both workers are there once the scheduler knows them.
ready=
for _ in $(seq 300); do
  if /usr/bin/python3 -c "
from distributed import Client
import sys
with Client('$scheduler', timeout=2) as c:
    sys.exit(0 if len(c.scheduler_info()['workers']) == 2 else 1)" 2>/dev/null; then
    ready=yes
    break
  fi
  sleep 0.2
done
[ -n "$ready" ] || { cat scheduler.log worker*.log >&2; echo "the Dask workers did not start" >&2; exit 1; }

start=$(date +%s.%N)
"$source/scripts/corpus" "$scheduler" "$corpus" --shard 50 --who-exports RtlAllocateHeap \
  >who.out 2>who.err
took=$(/usr/bin/python3 -c "import sys; print('%.1f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$start" "$(date +%s.%N)")
"$names" -A -r "$corpus" | sed -n 's/:RtlAllocateHeap$//p' | sort -u >expected.out
sort -u who.out | cmp - expected.out ||
  { echo "the recipe's reduce differs from kestrove-names -A -r" >&2; exit 1; }
[ -s expected.out ] || { echo "nothing exports RtlAllocateHeap?" >&2; exit 1; }

status=0
"$source/scripts/corpus" "$scheduler" "$corpus" --shard 50 >all.jsonl 2>all.err || status=$?
find "$corpus" -type f | LC_ALL=C sort >files
set +e
xargs -d '\n' "$names" --json-lines -- <files >one.jsonl 2>/dev/null
set -e
cmp all.jsonl one.jsonl || { echo "the recipe's JSON Lines differ from one run's" >&2; exit 1; }
jq -e . all.jsonl >/dev/null
echo "corpus recipe: $(wc -l <files) files of $(basename "$corpus") on 2 Dask workers in ${took} s;" \
  "$(wc -l <who.out) export RtlAllocateHeap; $(cat all.err)"
