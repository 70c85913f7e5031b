#!/usr/bin/env bash
# The window a Windows user sees. palette-gen.exe runs under wine in a tmux pane: started alone
# there it has a console of its own, as when it is double-clicked in Explorer or something is
# dropped onto it; started by `wine cmd /c` it shares the console of cmd, as from a console.
# (Alone in the pane, GetConsoleProcessList counts 1 and standard input is a console; under cmd
# the count is above 1.) Each case reads the pane with capture-pane, polled with a time limit,
# and closes the window with Enter where it waits. The inputs are the bundled examples, and a set
# of the builder whose base stage holds commands of a number the program does not know. Windows
# of 60 and 80 columns are read row by row, as tmux shows them, for the rules of wrapping. The
# check-first batch file runs as Explorer starts it, by the tests' explorer-start.exe.
#
# usage: tools/test-window.sh [PALETTE-GEN.EXE]   (default build/mingw/bin/palette-gen.exe)
#        SHOW_WINDOWS=1 tools/test-window.sh …     shows every window, not only those that fail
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
  [ja.pause]='Enter キーを押すとウィンドウが閉じます。'
  [en.pause]='Press Enter to close this window.'
  [ja.contents]="内容：10ワールド・${stages}ステージ（パレットのスロット32～${last_slot}）"
  [en.contents]="Contents: 10 worlds, $stages stages (palette slots 32 to $last_slot)."
  [ja.backup]="前回の生成結果は $backup として残しました。"
  [en.backup]="The output it replaced was kept as $backup."
  [ja.cannot_compare]='前回の生成結果と比べられませんでした（このプログラムで作ったステージではないようです）。'
  [ja.failed]='生成できませんでした。ファイルは何も変更していません。'
  [en.failed]='Nothing was generated; no file was changed.'
)
written_line() {  # LANGUAGE FOLDER: the line that the output was written in FOLDER
  if [ "$1" = ja ]; then
    echo "完了しました。$output を「$(basename "$2")」フォルダーに書き出しました。ステージエディターで開いてください。"
  else
    echo "Done. Wrote $output in the $(basename "$2") folder. Open it in the stage editor."
  fi
}
missing_line() {  # LANGUAGE FOLDER: the line for デフォルト.cha missing from FOLDER
  local where
  where=$(winepath -w "$2" 2>/dev/null)
  if [ "$1" = ja ]; then
    echo "palette-gen: デフォルト.cha が見つかりません（探したフォルダー：$where）。"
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
# Wrapped rows joined, unless `rows` is set: then each row as tmux shows it, so that a line too
# wide for the window shows as two.
rows=''
read_screen() {
  local join=-J
  [ -z "$rows" ] || join=
  screen=$("${tmux[@]}" capture-pane -p $join -S - -t "$pane" | sed -e 's/[[:space:]]*$//')
}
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
    "cd $(printf %q "$dir") && env -u LC_ALL -u LC_MESSAGES LANG=$lang $command; status=\$?; echo; echo \"-- exit \$status\"")
}
# COLUMNS NAME LANG DIR COMMAND...: as start, in a window of COLUMNS columns of its own; its rows
# are read as they are shown.
start_narrow() {
  local columns=$1 name=$2 lang=$3 dir=$4
  shift 4
  problems=()
  rows=yes
  local command
  command=$(printf '%q ' "$@")
  pane=$("${tmux[@]}" new-session -d -P -F '#{pane_id}' -x "$columns" -y 60 \
    "cd $(printf %q "$dir") && env -u LC_ALL -u LC_MESSAGES LANG=$lang $command; status=\$?; echo; echo \"-- exit \$status\"")
  "${tmux[@]}" set-option -t "$pane" remain-on-exit on >/dev/null
}
# Fails for each row of the screen wider than COLUMNS - 1 cells, as tmux counts them (East Asian
# wide characters two cells, and ambiguous ones in LANGUAGE ja); for a row that begins with a
# mark no line may begin with or ends with an opening bracket; for a row that holds one character
# alone (and the marks that hold to it); and for a name in ［］ broken across rows.
rows_fit() {
  local columns=$1 language=$2 bad
  bad=$(python3 - "$columns" "$language" <<< "$screen" <<'PYTHON'
import sys, unicodedata
columns, language = int(sys.argv[1]), sys.argv[2]
def width(line):
    total = 0
    for c in line:
        if unicodedata.category(c) in ("Mn", "Me", "Cf"):
            continue
        w = unicodedata.east_asian_width(c)
        total += 2 if w in ("W", "F") or (w == "A" and language == "ja") else 1
    return total
closing = "。、，．：；？！）」』］】〉》〕ー～…・"
for line in sys.stdin.read().split("\n"):
    text = line.strip()
    if width(line) > columns - 1:
        print("wider than %d columns: %s" % (columns - 1, line))
    if text and text[0] in closing:
        print("begins with a closing mark: " + line)
    if text and text[-1] in "（「『［【〈《〔(":
        print("ends with an opening bracket: " + line)
    if text and unicodedata.east_asian_width(text[0]) in "WF" and all(c in closing for c in text[1:]):
        print("one character alone: " + line)
    if text.rfind("［") > text.rfind("］"):
        print("a name in ［］ broken: " + line)
PYTHON
  )
  [ -z "$bad" ] || fail "$bad"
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
# Each case's window is shown when it fails, and with SHOW_WINDOWS=1 when it passes too (for a
# read of the screens as a user sees them).
report() {
  local name=$1 lines
  if [ ${#problems[@]} -eq 0 ]; then
    passed=$((passed + 1))
    echo "ok    $name"
  else
    failed=$((failed + 1))
    echo "FAIL  $name"
    printf '      %s\n' "${problems[@]}"
  fi
  if [ ${#problems[@]} -ne 0 ] || [ -n "${SHOW_WINDOWS:-}" ]; then
    echo "      the window (blank lines left out):"
    mapfile -t lines < <(grep -v '^$' <<< "$screen")
    printf '      | %s\n' "${lines[@]}"
  fi
  "${tmux[@]}" kill-pane -t "$pane" 2>/dev/null || true
  rows=''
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
  # In Japanese an earlier output of other bytes is there, so the summary tells of the backup,
  # and that the old one, no stage, could not be compared.
  name="own console, success, LANG=$lang"
  dir="$work/own-ok-$language"
  game_folder "$dir"
  [ $language = en ] || printf 'old' > "$dir/$output"
  start "$name" "$lang" "$dir" wine palette-gen.exe
  finish enter $language
  [ "$(exit_code)" = 0 ] || fail "exit code $(exit_code), expected 0"
  if [ $language = ja ]; then
    expect_in_order "$(written_line $language "$dir")" "${text[$language.contents]}" \
      "${text[$language.backup]}" "${text[$language.cannot_compare]}" "${text[$language.pause]}"
    [ "$(cat "$dir/$backup" 2>/dev/null)" = old ] || fail "the old output was not kept"
  else
    expect_in_order "$(written_line $language "$dir")" "${text[$language.contents]}" \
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
  expect_not "$(written_line $language "$dir")"
  [ "$(fingerprint "$dir")" = "$before" ] || fail "a file in the folder changed"
  report "$name"
done

# A base stage with commands of a number the program does not know: on a console their
# Shift-JIS lines give way to one warning, from cmd and in a window of its own.
warning="palette-gen: 注意：翠ルーン聖堂-1(生成用).stg4_1010 に、このプログラムが対応していない番号のコマンドが3個あります（手を加えずにそのまま引き継ぎました）。生成結果をステージエディターで確認してください。"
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
    expected=("$warning" "$(written_line ja "$dir")"
      "内容：10ワールド・${rows}ステージ（パレットのスロット32～${slot}）"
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
  expect_in_order "$(written_line en "$dir")" "${text[en.contents]}" "${text[en.pause]}"
  cmp -s "$reference" "$dir/$output" || fail "no output in the dropped folder, or another one"
  [ "$(fingerprint "$exe_folder")" = "$before" ] || fail "the .exe's folder changed"
  report "$name"
done

# The first double-click, in the folder where the zip was extracted: one message that names the
# folder once, the missing files one to a line and what to do, within an 80-column window. Run
# from inside the zip (Explorer runs it from a copy under the temporary folder), it says first
# that the zip must be extracted.
temp_folder=$(winepath -u "$(wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')")
for where in extracted zip; do
  for language in ja en; do
    lang=$([ $language = ja ] && echo ja_JP.UTF-8 || echo C.UTF-8)
    name="own console, a first start ($where), 80 columns, LANG=$lang"
    if [ $where = extracted ]; then
      dir="$work/展開したフォルダー-$language/palette-gen-1.1.0"
    else
      dir="$temp_folder/Temp1_palette-gen-1.1.0-windows-x64.zip/palette-gen-1.1.0-$language"
    fi
    mkdir -p "$dir/サンプル"
    cp examples/* "$dir/サンプル"/
    cp "$exe" "$dir"/palette-gen.exe
    start_narrow 80 "$name" "$lang" "$dir" wine palette-gen.exe
    finish enter $language
    [ "$(exit_code)" = 1 ] || fail "exit code $(exit_code), expected 1"
    rows_fit 80 $language
    first=$(head -n 1 <<< "$(shown)")
    if [ $where = zip ]; then
      [ $language = ja ] && want='palette-gen: zip の中から実行されているようです。' ||
        want='palette-gen: it seems to run from inside a zip; right-click the zip,'
    else
      [ $language = ja ] && want='palette-gen: 必要な8つのファイルが、このフォルダーに見つかりません。' ||
        want='palette-gen: the 8 files it needs are not in this folder'
    fi
    [[ $first == "$want"* ]] || fail "first line: $first"
    expect "    デフォルト.cha"
    expect "    進行_前のページへ.flw"
    [ "$(grep -c 'palette-gen:' <<< "$(shown)")" = 1 ] || fail "more than one problem line"
    [ "$(grep -c '^  ' <<< "$(shown)")" -ge 9 ] || fail "fewer than nine indented lines"
    grep -q 'サンプル' <<< "$(shown)" || fail "no word of the sample folder"
    report "$name"
  done
done

# A message longer than a line, in a window of 60 columns: wrapped by the program at 59, no
# file name broken.
name="own console, a palette too small, 60 columns, LANG=ja_JP.UTF-8"
dir="$work/small-palette"
game_folder "$dir"
python3 - "$dir/翠ルーン聖堂システム.csv" <<'PYTHON'
import sys
path = sys.argv[1]
data = open(path, "rb").read()
# Two hundred more rows in world 10: the palette of the sample is then too small.
data += b"".join(b"10,x%d,%d,1,1,1,1,1,1\r\n" % (i, 5000 + i) for i in range(200))
open(path, "wb").write(data)
PYTHON
start_narrow 60 "$name" ja_JP.UTF-8 "$dir" wine palette-gen.exe
finish enter ja
[ "$(exit_code)" = 1 ] || fail "exit code $(exit_code), expected 1"
rows_fit 60 ja
grep -qF '翠ルーン聖堂-1(生成用).stg4_1010' <<< "$screen" || fail "the file name was broken"
grep -q '^  詳細：' <<< "$screen" || fail "no detail line"
grep -q '^  ワールド10：' <<< "$screen" || fail "no line for world 10"
report "$name"

# Whether the screen holds WORDS however the program wrapped them: its rows joined again, in
# English with a space, in Japanese with none (and the words without their spaces, which a
# break may have taken).
has_words() {
  python3 -c '
import re, sys
language, words, screen = sys.argv[1], sys.argv[2], sys.stdin.read()
if language == "en":
    found = words in re.sub(r"\s*\n\s*", " ", screen)
else:
    found = re.sub(r"\s", "", words) in re.sub(r"\s", "", screen)
sys.exit(0 if found else 1)' "$1" "$2" <<< "$screen" || fail "no words: $2"
}

# The help from a console, in windows of 60 and 80 columns: wrapped as every message, each name
# on a row of its own.
for case in "60 ja" "80 ja" "60 en"; do
  read -r columns language <<< "$case"
  lang=$([ $language = ja ] && echo ja_JP.UTF-8 || echo C.UTF-8)
  name="from cmd, --help, $columns columns, LANG=$lang"
  dir="$work/help-$columns-$language"
  game_folder "$dir"
  start_narrow "$columns" "$name" "$lang" "$dir" wine cmd /c palette-gen.exe --help
  finish exit $language
  [ "$(exit_code)" = 0 ] || fail "exit code $(exit_code), expected 0"
  rows_fit "$columns" $language
  for file in examples/* "$output" "$backup"; do
    expect "  $(basename "$file")"
  done
  grep -qF 'palette-gen.exe' <<< "$screen" || fail "palette-gen.exe was broken"
  report "$name"
done

# Dropped onto the .exe in another folder, in a window of 60 columns: the folder that holds the
# game's folder, the downloaded zip, and a folder whose stage template is a copy of the default
# template, or whose default template was saved as a copy.
drop_folder="$work/drop"
mkdir -p "$drop_folder/ツール" "$drop_folder/ゲーム制作/翠ルーン聖堂" "$drop_folder/Downloads"
cp "$exe" "$drop_folder/ツール/palette-gen.exe"
cp examples/* "$drop_folder/ゲーム制作/翠ルーン聖堂/"
printf 'PK\005\006' > "$drop_folder/Downloads/palette-gen-1.1.0-windows-x64.zip"
copied="$drop_folder/copied"
game_folder "$copied"
cp "$copied/デフォルト.cha" "$copied/チュートリアルフォレスト.cha"
renamed="$drop_folder/renamed"
game_folder "$renamed"
mv "$renamed/デフォルト.cha" "$renamed/デフォルト - コピー.cha"
for case in parent zip copied renamed; do
  case $case in
    parent) dropped="$drop_folder/ゲーム制作" code=1
      first='palette-gen: 必要なファイルが、'
      words='このフォルダーの中の「翠ルーン聖堂」フォルダーに8つのファイルがあります。そのフォルダーを palette-gen.exe にドラッグ＆ドロップしてください。' ;;
    zip) dropped="$drop_folder/Downloads/palette-gen-1.1.0-windows-x64.zip" code=2
      first='palette-gen: palette-gen-1.1.0-windows-x64.zip は'
      words='は zip ファイルです（ゲームのフォルダーではありません）。zip を右クリックして［すべて展開］を選び、展開してから、8つのファイルがあるゲームのフォルダーを palette-gen.exe にドラッグ＆ドロップしてください。' ;;
    copied) dropped="$copied" code=1
      first='palette-gen: チュートリアルフォレスト.cha：'
      words='palette-gen: 注意：チュートリアルフォレスト.cha は デフォルト.cha と中身が同じです（上書きしていませんか）。' ;;
    renamed) dropped="$renamed" code=1
      first='palette-gen: デフォルト.cha が見つかりません。'
      words='デフォルト.cha が見つかりません。似た名前のファイル デフォルト - コピー.cha があります（「 - コピー」が付いています）。' ;;
  esac
  name="own console, dropped: $case, 60 columns, LANG=ja_JP.UTF-8"
  before=$(fingerprint "$drop_folder")
  start_narrow 60 "$name" ja_JP.UTF-8 "$drop_folder/ツール" wine palette-gen.exe "$(winepath -w "$dropped")"
  finish enter ja
  [ "$(exit_code)" = $code ] || fail "exit code $(exit_code), expected $code"
  rows_fit 60 ja
  [[ $(head -n 1 <<< "$(shown)") == "$first"* ]] || fail "first line: $(head -n 1 <<< "$(shown)")"
  has_words ja "$words"
  has_words ja "${text[ja.pause]}"
  [ "$(fingerprint "$drop_folder")" = "$before" ] || fail "a file changed"
  report "$name"
done

# The check-first batch file, as Explorer starts it: double-clicked in the game's folder, and
# with a folder dropped onto it that holds a space, or "&" and no space (which Explorer leaves
# unquoted). Explorer starts cmd with a command line of its own making; so does explorer-start
# here. Wine's cmd has no dynamic %cmdcmdline%: an environment variable of that name stands in
# for it, as the variable of the same name does on Windows.
launcher="$(dirname "$exe")/explorer-start.exe"
batch_folder="$work/確認/palette-gen-1.1.0"
mkdir -p "$batch_folder" "$work/確認/R&D/ゲーム 1" "$work/確認/A&B"
cp "$exe" "$batch_folder/palette-gen.exe"
sed 's/$/\r/' program/check-first.bat > "$batch_folder/確認だけする.bat"
cp examples/* "$batch_folder/"
cp examples/* "$work/確認/R&D/ゲーム 1/"
cp examples/* "$work/確認/A&B/"
batch=$(winepath -w "$batch_folder/確認だけする.bat")
for case in "double-clicked" "a folder with a space" "a folder with & and no space"; do
  case $case in
    double-clicked) arguments=' "' ;;
    "a folder with a space") arguments=" \"$(winepath -w "$work/確認/R&D/ゲーム 1")\"\"" ;;
    *) arguments=" $(winepath -w "$work/確認/A&B")\"" ;;
  esac
  line="C:\\windows\\system32\\cmd.exe /c \"\"$batch\"$arguments"
  for language in ja en; do
    lang=$([ $language = ja ] && echo ja_JP.UTF-8 || echo C.UTF-8)
    name="check-first batch file, $case, LANG=$lang"
    before=$(fingerprint "$work/確認")
    start "$name" "$lang" "$batch_folder" env "EXPLORER_START=$line" "CMDCMDLINE=$line" wine "$launcher"
    if [ $language = ja ]; then
      checked="確認しました。実行すると $output を書き出します。" only='確認だけです。ファイルは変更していません。'
    else
      checked="Checked: a run would write $output." only='check only: no file was changed'
    fi
    if wait_until has "$only"; then
      sleep 1
      read_screen
      [ -z "$(exit_code)" ] || fail "the window closed without a pause"
      "${tmux[@]}" send-keys -t "$pane" Enter
    else
      fail "no line \"$only\" within $limit s"
    fi
    wait_until has_exited || fail "the window did not close within $limit s"
    expect_in_order "$checked" "${text[$language.contents]}" "$only"
    grep -q 'palette-gen: ' <<< "$screen" && fail "a problem was shown"
    [ "$(fingerprint "$work/確認")" = "$before" ] || fail "a file changed"
    report "$name"
  done
done

echo "window: $passed passed, $failed failed"
[ $failed -eq 0 ]
