@echo off
rem Packaged as the check-first file: drop the game's folder onto it, and palette-gen checks
rem the folder and tells what a run would do, changing no file. ASCII alone: cmd reads a batch
rem file in the system's code page.
rem
rem Explorer quotes a dropped path only when it holds a space, so that cmd splits one with "&"
rem there: palette-gen takes the dropped paths from the command line that started this file
rem (cmd /c ""<this file>" <paths>"), which delayed expansion hands over as it is.
setlocal EnableDelayedExpansion
set "PALETTE_GEN_BATCH=%~f0"
set "PALETTE_GEN_BATCH_LINE=!cmdcmdline!"
setlocal DisableDelayedExpansion
"%~dp0palette-gen.exe" --check %*
pause
rem Started by Explorer, cmd would run what followed a split "&" as a command of its own.
if %0=="%~f0" exit
