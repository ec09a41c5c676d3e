@echo off
rem The sample network through the whole complex in one command, the Windows
rem form of tools/demo: loads sample\csv into a new database in a work folder,
rem runs "netdesk run" there (work files, calculation, razbor.txt and TALVO.WK2,
rem ressplit, schemgeo, schemview, and the check of ressplit's files), tells
rem where the files and the picture are, then opens the sample network in the
rem browser ("netdesk serve", until Ctrl+C).
rem   demo.cmd [--no-serve] [WORKDIR]     (default: %USERPROFILE%\talvo-demo)
setlocal
set "here=%~dp0"
set "serve=1"
if /i "%~1"=="--no-serve" (
  set "serve=0"
  shift
)
set "work=%~1"
if "%work%"=="" set "work=%USERPROFILE%\talvo-demo"
if not exist "%work%\" mkdir "%work%"
if not exist "%work%\" (
  echo demo: the work folder %work% could not be made 1>&2
  exit /b 1
)
set "db=%work%\sample.db"
for %%f in ("%db%" "%db%-wal" "%db%-shm") do if exist "%%~f" del /q "%%~f"

echo demo: work folder %work%
"%here%netdesk.exe" init "%db%" >nul
if errorlevel 1 goto not_loaded
"%here%netdesk.exe" import "%db%" "%here%sample\csv" >nul
if errorlevel 1 goto not_loaded
"%here%netdesk.exe" run "%db%" --dir "%work%" 2>"%work%\netdesk-run.err"
set "status=%errorlevel%"
for %%f in ("%work%\netdesk-run.err") do if %%~zf gtr 0 echo demo: warnings and messages in %work%\netdesk-run.err
echo demo: work files
for %%f in (TALVO.WK1 TALVO.WK2 razbor.txt talvo.wrk potr.wrk uch.wrk istk.wrk trub.wrk trub1.wrk) do (
  if exist "%work%\%%f" echo   %work%\%%f
)
echo demo: picture
if exist "%work%\schema.svg" echo   %work%\schema.svg, opened by any browser
if not "%status%"=="0" exit /b %status%
if "%serve%"=="0" exit /b 0
echo demo: the sample network in netdesk (Ctrl+C stops the server):
"%here%netdesk.exe" serve "%db%" --port 0
exit /b %errorlevel%

:not_loaded
echo demo: the sample could not be loaded into %db% 1>&2
exit /b 1
