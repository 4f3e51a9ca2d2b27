# Sourced by the scripts that run win32 programs under Wine (the smoke test, the screenshot,
# the viewer benchmark): the environment they share and the null-driver prefix.

export WINEDEBUG=-all
# No Mono or Gecko prompts, and no debugger waiting for ever after a crash.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

# wine_null_prefix PREFIX LOG_DIR: a prefix whose graphics driver is the null one, so that
# windows work without a display; made once.
wine_null_prefix() {
  local prefix=$1 logs=$2
  [ -f "$prefix/.quorv-null-driver" ] && return 0
  mkdir -p "$prefix"
  WINEPREFIX=$prefix timeout 300 wineboot -i >"$logs/wineboot.log" 2>&1
  WINEPREFIX=$prefix timeout 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
    >"$logs/reg.log" 2>&1 && touch "$prefix/.quorv-null-driver"
  # The desktop process that wineboot started keeps the old driver until the server goes; on a
  # fresh prefix, without this wait every CreateWindowExA fails.
  WINEPREFIX=$prefix timeout 60 wineserver -w
}

# wine_run OUT PROGRAM ARGS...: Wine's output always goes to files, since its background
# processes would hold a pipe open.
wine_run() {
  local out=$1; shift
  timeout 120 wine "$@" >"$out" 2>"$out.err"
}
