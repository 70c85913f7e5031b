#!/usr/bin/env bash
# Profiles replaced runs of the release build with perf and prints where their CPU time goes, as
# the README's Performance section gives it.
#   bash tools/profile-run.sh SHAPE [RUNS]
# SHAPE is "sample" (the examples folder) or the arguments of make-examples for a synthetic set,
# quoted as one ("--spread 3", "--long-progress 200000"). RUNS (default 20) runs are recorded;
# before each, untimed, the old output's last byte is changed and the record left as a run
# leaves it (so that the run compares all of it, keeps it as the backup and replaces it), then
# `sync`, as tools/bench-run.sh does. Needs perf (Debian's linux-perf) and leave the machine quiet.
#
# The shares are of the samples in palette-gen, by symbol, summed into what the symbols do:
#   compare      the kernel copying the old output into the run's buffer (pread) and the compare
#   page cache   the new output's pages: allocated, filled by copy_file_range or write, marked
#   check walk   reading and checking the base stage's elements (formats' walks and cursor)
#   old backup   freeing the old backup's pages and blocks when it is removed
#   memory       malloc and free, and the records' constructors and destructors
#   text         code page 932 decoding and checks
#   the rest     everything else: generation, the writer, system calls, page faults, the start
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: bash tools/profile-run.sh SHAPE [RUNS]" >&2; exit 2; }
shape=$1
runs=${2:-20}
command -v perf >/dev/null || { echo "profile-run.sh: perf is not installed" >&2; exit 1; }
cmake --preset release >/dev/null
cmake --build --preset release --target palette-gen make-examples leave-record >/dev/null
bin=$(pwd)/build/release/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir=$work/set
if [ "$shape" = sample ]; then
  cp -r examples "$dir"
else
  # shellcheck disable=SC2086 # the shape and its size
  "$bin/make-examples" "$dir" $shape >/dev/null
fi
(cd "$dir" && "$bin/palette-gen" >/dev/null 2>&1) || { echo "profile-run.sh: the first run failed" >&2; exit 1; }
cat > "$work/runs.sh" <<EOF
cd "$dir"
output='翠ルーン聖堂-1(生成結果).stg4_1010'
for i in \$(seq $runs); do
  size=\$(stat -c %s "\$output")
  printf "\\\\\$(printf %03o \$((i % 200 + 3)))" | dd of="\$output" bs=1 seek=\$((size - 1)) conv=notrunc status=none
  "$bin/leave-record" .
  sync
  "$bin/palette-gen" >/dev/null 2>&1
done
EOF
perf record -q -F 10000 -o "$work/perf.data" bash "$work/runs.sh" 2>/dev/null
perf report -i "$work/perf.data" --comm palette-gen --percentage relative --no-children \
  --sort sym 2>/dev/null | grep '%' | awk '
  {
    p = $1; sub("%", "", p); s = $0
    if ($2 == "[k]") kernel += p; else user += p
    if (s ~ /rep_movs_alternative|_copy_to_iter|filemap_get_read_batch|memcmp/) compare += p
    else if (s ~ /memcpy_orig|post_alloc_hook|ext4_da|es_insert|mark_buffer_dirty|get_page_from_freelist|splice/) cache += p
    else if (s ~ /walk_elements<void|Cursor::|payload_walks<void|read_elements/) walk += p
    else if (s ~ /block_invalidate|truncate|es_remove|free_tail|__list_del/) backup += p
    else if (s ~ /_int_free|~vector|~FlowRecord|free$|_int_malloc|malloc$|unlink_chunk|Record::[A-Za-z]*Record$/) memory += p
    else if (s ~ /cp932/) text += p
  }
  END {
    printf "user %.0f %%, kernel %.0f %%\n", user, kernel
    printf "compare %.0f %%, page cache %.0f %%, check walk %.0f %%, old backup %.0f %%, memory %.0f %%, text %.0f %%, the rest %.0f %%\n",
      compare, cache, walk, backup, memory, text, user + kernel - compare - cache - walk - backup - memory - text
  }'
