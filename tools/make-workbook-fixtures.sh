#!/usr/bin/env bash
# Writes the workbooks of tests/fixtures/workbooks again: each CSV there (UTF-8) saved by
# LibreOffice Calc and by Gnumeric as .xlsx and as .ods, as a user's spreadsheet program saves
# a table. The tests compare the program's output for each workbook with the one for its CSV.
# CI does not run this: the files it writes are committed.
#   bash tools/make-workbook-fixtures.sh
set -euo pipefail
cd "$(dirname "$0")/../tests/fixtures/workbooks"
bash ../../../tools/install-deps.sh libreoffice-calc-nogui gnumeric
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
for csv in sample.csv typed.csv; do
  stem=${csv%.csv}
  for kind in xlsx ods; do
    # CSV:44,34,76,1: comma-separated, quoted by ", UTF-8 (76), from line 1.
    soffice -env:UserInstallation="file://$profile" --headless --infilter="CSV:44,34,76,1" \
      --convert-to "$kind" --outdir "$profile/out" "$csv" >/dev/null
    mv "$profile/out/$stem.$kind" "$stem-calc.$kind"
    ssconvert --import-encoding=UTF-8 "$csv" "$stem-gnumeric.$kind" 2>/dev/null
  done
done
ls -l ./*.xlsx ./*.ods
