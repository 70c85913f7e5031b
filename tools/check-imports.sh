#!/usr/bin/env bash
# Fails unless the .exe imports only DLLs that Windows itself ships, so that it runs as one
# standalone file.
set -euo pipefail
imports=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p')
echo "$imports"
system_dll='^(kernel32|msvcrt|ucrtbase|user32|advapi32|shell32|ntdll|api-ms-win-.*)\.dll$'
if echo "$imports" | grep -viE "$system_dll"; then
  echo "$1 needs a DLL that Windows does not ship" >&2
  exit 1
fi
