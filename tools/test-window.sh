#!/usr/bin/env bash
# The window a Windows user sees. palette-gen.exe runs under wine in a tmux pane: started alone
# there it has a console of its own, as when it is double-clicked in Explorer or something is
# dropped onto it; started by `wine cmd /c` it shares the console of cmd, as from a console.
# (Alone in the pane, GetConsoleProcessList counts 1 and standard input is a console; under cmd
# the count is above 1.) Each case reads the pane with capture-pane, polled with a time limit,
# and closes the window with Enter where it waits. The inputs are the bundled examples, and a set
# of the builder whose base stage holds commands of a number the program does not know.
#
# usage: tools/test-window.sh [PALETTE-GEN.EXE]   (default build/mingw/bin/palette-gen.exe)
set -euo pipefail
cd "$(dirname "$0")/.."
exe=$(realpath "${1:-build/mingw/bin/palette-gen.exe}")
limit=60  # seconds that any one wait may take under wine
bash tools/install-deps.sh wine wine64 tmux locales
if ! locale -a | grep -qi '^ja_JP.utf8$'; then
  echo "test-window.sh: wine shows Japanese only with the ja_JP.UTF-8 locale; tools/test-windows.sh makes it" >&2
  exit 1
fi

work=$(mktemp -d)
# The script's own tools (winepath, awk) read and write UTF-8; each case sets its own LANG.
export LANG=C.UTF-8
unset LC_ALL LC_MESSAGES
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$work/wine"
tmux=(tmux -S "$work/tmux" -f /dev/null)
unset TMUX
cleanup() {
  "${tmux[@]}" kill-server 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The prefix made, and wine's server kept running, before any window opens.
mkdir -p "$WINEPREFIX"
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1
# One tmux server of this run's own; a pane stays readable after its command ends.
"${tmux[@]}" new-session -d -s window -x 250 -y 50 "sleep $((limit * 60))"
"${tmux[@]}" set-option -g remain-on-exit on
"${tmux[@]}" set-option -g default-shell "$(command -v bash)"  # the commands are quoted for bash

# The summary's figures from a table: its rows after the header, and the last palette slot
# (32 on, each world's rows rounded up to a multiple of eight, at least 216 slots).
figures() {
  awk -F, '{ sub(/\r$/, "") }
           /^[ ,]*$/ { next }
           !header { header = 1; next }
           { rows++; world[$1]++ }
           END { slots = 32; for (w in world) slots += int((world[w] + 7) / 8) * 8
                 if (slots < 216) slots = 216; print rows, slots - 1 }' "$1"
}
read -r stages last_slot < <(figures "examples/翠ルーン聖堂システム.csv")
output='翠ルーン聖堂-1(生成結果).stg4_1010'
backup='翠ルーン聖堂-1(前回の生成結果).stg4_1010'
declare -A text=(
  [ja.pause]='Enter キーを押すと、このウィンドウを閉じます。'
  [en.pause]='Press Enter to close this window.'
  [ja.written]="$output を書き出しました。"
  [en.written]="Wrote $output."
  [ja.contents]="ステージ${stages}個（ワールド10個）を作り、パレットのスロット32～${last_slot}を書き換えました。"
  [en.contents]="$stages stages in 10 worlds; palette slots 32 to $last_slot written."
  [ja.backup]="それまでの生成結果は $backup として残しました。"
  [en.backup]="The output it replaced was kept as $backup."
  [ja.failed]='生成できませんでした。ファイルは何も変更していません。'
  [en.failed]='Nothing was generated; no file was changed.'
)
missing_line() {  # LANGUAGE FOLDER: the line for デフォルト.cha missing from FOLDER
  local where
  where=$(winepath -w "$2" 2>/dev/null)
  if [ "$1" = ja ]; then
    echo "palette-gen: デフォルト.cha がありません（探したフォルダー：$where）。"
  else
    echo "palette-gen: デフォルト.cha is missing (looked for in $where)"
  fi
}

fingerprint() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0r sha256sum); }

passed=0 failed=0 pane='' screen='' problems=()
fail() { problems+=("$*"); }
has() { grep -qxF -- "$1" <<< "$screen"; }
expect() { has "$1" || fail "missing line: $1"; }
expect_not() { ! has "$1" || fail "unexpected line: $1"; }
# Lines that must stand in this order, one right after the other.
expect_in_order() {
  local joined
  joined=$(printf '%s\n' "$@")
  [[ $screen == *"$joined"* ]] || fail "not in this order: $(printf '[%s] ' "$@")"
}
read_screen() { screen=$("${tmux[@]}" capture-pane -p -J -S - -t "$pane" | sed -e 's/[[:space:]]*$//'); }
# Reads the pane until COMMAND... holds of it; false when the time limit passes first.
wait_until() {
  local deadline=$((SECONDS + limit))
  while :; do
    read_screen
    "$@" && return 0
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
exit_code() { sed -n 's/^-- exit \([0-9]*\)$/\1/p' <<< "$screen"; }
has_exited() { [ -n "$(exit_code)" ]; }
# What the program showed: the lines before the exit line that are not blank.
shown() { sed -e '/^-- exit [0-9]*$/,$d' -e '/^$/d' <<< "$screen"; }

# CASE LANG DIR COMMAND...: runs COMMAND in DIR in a new pane with only LANG set of the locale
# variables, and leaves `pane` and `problems` for the checks.
start() {
  local name=$1 lang=$2 dir=$3
  shift 3
  problems=()
  local command
  command=$(printf '%q ' "$@")
  pane=$("${tmux[@]}" new-window -d -t window: -P -F '#{pane_id}' -n "$name" \
    "cd $(printf %q "$dir") && env -u LC_ALL -u LC_MESSAGES LANG=$lang $command; echo \"-- exit \$?\"")
}
# Waits for the program to end; with `enter`, first for the pause line, checks that the program
# waits there, then presses Enter.
finish() {
  local how=$1 language=$2
  if [ "$how" = enter ]; then
    if ! wait_until has "${text[$language.pause]}"; then
      fail "no pause line within $limit s"
      return
    fi
    sleep 1
    read_screen
    [ -z "$(exit_code)" ] || fail "the program ended without waiting for Enter"
    "${tmux[@]}" send-keys -t "$pane" Enter
  fi
  wait_until has_exited || fail "the program did not end within $limit s"
}
report() {
  local name=$1
  if [ ${#problems[@]} -eq 0 ]; then
    passed=$((passed + 1))
    echo "ok    $name"
  else
    failed=$((failed + 1))
    echo "FAIL  $name"
    printf '      %s\n' "${problems[@]}"
    echo "      the window (blank lines left out):"
    local lines
    mapfile -t lines < <(grep -v '^$' <<< "$screen")
    printf '      | %s\n' "${lines[@]}"
  fi
  "${tmux[@]}" kill-pane -t "$pane" 2>/dev/null || true
}

# A folder holding the bundled examples and the .exe, as a user sets it up.
game_folder() {
  local dir=$1
  mkdir -p "$dir"
  cp examples/* "$dir"/
  cp "$exe" "$dir"/palette-gen.exe
}

reference=''
for language in ja en; do
  lang=$([ $language = ja ] && echo ja_JP.UTF-8 || echo C.UTF-8)

  # From a console, success: nothing on the screen, no pause.
  name="from cmd, success, LANG=$lang"
  dir="$work/cmd-ok-$language"
  game_folder "$dir"
  start "$name" "$lang" "$dir" wine cmd /c palette-gen.exe
  finish exit $language
  [ "$(exit_code)" = 0 ] || fail "exit code $(exit_code), expected 0"
  [ -z "$(shown)" ] || fail "the program showed something"
  if [ -f "$dir/$output" ]; then
    [ -n "$reference" ] || reference="$dir/$output"
    cmp -s "$reference" "$dir/$output" || fail "the output differs from the first run's"
  else
    fail "no output written"
  fi
  report "$name"

  # From a console, failure: the problem lines only.
  name="from cmd, a missing input, LANG=$lang"
  dir="$work/cmd-missing-$language"
  game_folder "$dir"
  rm "$dir/デフォルト.cha"
  before=$(fingerprint "$dir")
  start "$name" "$lang" "$dir" wine cmd /c palette-gen.exe
  finish exit $language
  [ "$(exit_code)" = 1 ] || fail "exit code $(exit_code), expected 1"
  expect "$(missing_line $language "$dir")"
  expect_not "${text[$language.failed]}"
  expect_not "${text[$language.pause]}"
  [ "$(fingerprint "$dir")" = "$before" ] || fail "a file in the folder changed"
  report "$name"

  # Double-clicked, success: the summary, then the pause line; the window waits for Enter.
  # In Japanese an earlier output of other bytes is there, so the summary tells of the backup.
  name="own console, success, LANG=$lang"
  dir="$work/own-ok-$language"
  game_folder "$dir"
  [ $language = en ] || printf 'old' > "$dir/$output"
  start "$name" "$lang" "$dir" wine palette-gen.exe
  finish enter $language
  [ "$(exit_code)" = 0 ] || fail "exit code $(exit_code), expected 0"
  if [ $language = ja ]; then
    expect_in_order "${text[$language.written]}" "${text[$language.contents]}" \
      "${text[$language.backup]}" "${text[$language.pause]}"
    [ "$(cat "$dir/$backup" 2>/dev/null)" = old ] || fail "the old output was not kept"
  else
    expect_in_order "${text[$language.written]}" "${text[$language.contents]}" \
      "${text[$language.pause]}"
    expect_not "${text[$language.backup]}"
  fi
  cmp -s "$reference" "$dir/$output" || fail "the output differs from the run from cmd"
  report "$name"

  # Double-clicked, failure: the problem lines, that nothing was done, and the pause line.
  name="own console, a missing input, LANG=$lang"
  dir="$work/own-missing-$language"
  game_folder "$dir"
  rm "$dir/デフォルト.cha"
  before=$(fingerprint "$dir")
  start "$name" "$lang" "$dir" wine palette-gen.exe
  finish enter $language
  [ "$(exit_code)" = 1 ] || fail "exit code $(exit_code), expected 1"
  expect "$(missing_line $language "$dir")"
  expect_in_order "${text[$language.failed]}" "${text[$language.pause]}"
  expect_not "${text[$language.written]}"
  [ "$(fingerprint "$dir")" = "$before" ] || fail "a file in the folder changed"
  report "$name"
done

# A base stage with commands of a number the program does not know: on a console their
# Shift-JIS lines give way to one warning, from cmd and in a window of its own.
warning="palette-gen: 注意：翠ルーン聖堂-1(生成用).stg4_1010 には、このプログラムが対応していない番号のコマンドが3個あります。これらは手を加えずにそのまま引き継ぎました。"
for how in cmd own; do
  name="$([ $how = cmd ] && echo 'from cmd' || echo 'own console'), uncovered command numbers, LANG=ja_JP.UTF-8"
  dir="$work/$how-uncovered"
  mkdir -p "$dir"
  (cd "$dir" && wine "$(dirname "$exe")/make-examples.exe" . --uncovered 3 </dev/null >/dev/null 2>&1)
  cp "$exe" "$dir"/palette-gen.exe
  if [ $how = cmd ]; then
    start "$name" ja_JP.UTF-8 "$dir" wine cmd /c palette-gen.exe
    finish exit ja
    [ "$(shown)" = "$warning" ] || fail "the window shows more or less than the warning"
  else
    read -r rows slot < <(figures "$dir/翠ルーン聖堂システム.csv")
    start "$name" ja_JP.UTF-8 "$dir" wine palette-gen.exe
    finish enter ja
    expected=("$warning" "${text[ja.written]}"
      "ステージ${rows}個（ワールド10個）を作り、パレットのスロット32～${slot}を書き換えました。"
      "${text[ja.pause]}")
    [ "$(shown)" = "$(printf '%s\n' "${expected[@]}")" ] ||
      fail "the window shows other lines than the warning and the summary"
  fi
  [ "$(exit_code)" = 0 ] || fail "exit code $(exit_code), expected 0"
  [ -f "$dir/$output" ] || fail "no output written"
  report "$name"
done

# Dropped onto the .exe, which stands in another folder, on a Western system (code page 1252,
# where narrow arguments would turn the Japanese path into question marks): the run works in
# the dropped folder, or in the folder that holds the dropped files.
exe_folder="$work/ツール"
mkdir -p "$exe_folder"
cp "$exe" "$exe_folder"/palette-gen.exe
for form in folder files; do
  name="own console, dropped $form with a Japanese path, LANG=C.UTF-8"
  dir="$work/ゲーム制作/$form/サンプル"
  mkdir -p "$dir"
  cp examples/* "$dir"/
  if [ $form = folder ]; then
    dropped=("$(winepath -w "$dir")")
  else
    dropped=("$(winepath -w "$dir/翠ルーン聖堂システム.csv")" "$(winepath -w "$dir/デフォルト.cha")")
  fi
  before=$(fingerprint "$exe_folder")
  start "$name" C.UTF-8 "$exe_folder" wine palette-gen.exe "${dropped[@]}"
  finish enter en
  [ "$(exit_code)" = 0 ] || fail "exit code $(exit_code), expected 0"
  expect_in_order "${text[en.written]}" "${text[en.contents]}" "${text[en.pause]}"
  cmp -s "$reference" "$dir/$output" || fail "no output in the dropped folder, or another one"
  [ "$(fingerprint "$exe_folder")" = "$before" ] || fail "the .exe's folder changed"
  report "$name"
done

echo "window: $passed passed, $failed failed"
[ $failed -eq 0 ]
