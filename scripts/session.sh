# Sourced by the scripts that drive the real program as a user would: its own
# X display (Xvfb), the adapter emulator on COM7 taking control lines from a
# FIFO, the program against it, keys and clicks through xdotool.
#
#   session_begin NAME BUILD     $root, $bin, $program ($OSTAN_PROGRAM or
#                                BUILD/bin/ostan), a work folder $work removed
#                                at exit with everything started here; the
#                                XDG folders point into it, so nothing is
#                                written under $HOME
#   session_xvfb                 a display of its own (XVFB_DISPLAY, for
#                                instance :18, picks its number); exports DISPLAY
#   session_emulator DEVICE ARG...  the emulator playing DEVICE (ARGs are its
#                                options), its store $store, every line it
#                                prints in $work/emulator.log with its arrival
#                                time; `session_send LINE` controls it
#   session_program [VAR=VALUE...]  the program with that environment; $ostan
#                                is its process, $work/program.log its output;
#                                returns once the adapter has been reset and
#                                the main window $main_window takes input
#   session_run [VAR=VALUE...] COMMAND... &  COMMAND in $work with that
#                                environment (how the program is started)
#   session_dialog KEY...        the keys pressed in the main window; returns
#                                once the window they opened has the focus
#                                ($dialog)
#   session_save NAME            File > Save onto $work/NAME.xlsx; returns
#                                once the dialog has closed, $save_t0 the
#                                time of the Enter that closed it
#   session_choose DEVICE        Ctrl+D, the device's row, Enter; returns once
#                                the adapter selected the device
#   session_open_log             opens the traffic log window "Отладка"
#   session_wait PATTERN SECONDS the emulator log shows PATTERN
#   session_stats                "sent dropped unread": bytes to the program
#   session_cpu_ticks            the program's CPU time in clock ticks
#   session_wakeups              how often its main thread has woken so far
#   session_alive PID            the process runs (a zombie does not)
#
# Each wait ends at a sign that the step took effect, so its limit can be
# generous: a busy machine, or a sanitizer build, is slow, not broken.
. "$(dirname "${BASH_SOURCE[0]}")/emulator-store.sh"
. "$(dirname "${BASH_SOURCE[0]}")/user-folders.sh"

session_begin() {
  session_name=$1
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  bin=$(cd "$2/bin" && pwd)
  program=$(realpath -s "${OSTAN_PROGRAM:-$bin/ostan}")
  for tool in Xvfb xdotool; do
    command -v $tool >/dev/null || session_fail "$tool missing (scripts/bootstrap.sh bench)"
  done
  work=$(mktemp -d)
  user_folders "$work/user"
  # On the session's X display, whatever platform the caller's Qt programs
  # use (a test run's offscreen, a desktop's Wayland).
  export QT_QPA_PLATFORM=xcb
  session_pids=()
  emulator=
  ostan=
  trap session_end EXIT
}

# Everything started here ends, the last started first (the program before
# its display); what SIGTERM has not ended in 10 s is killed.
session_end() {
  exec 9>&- 2>/dev/null || true
  local i p _
  for ((i = ${#session_pids[@]} - 1; i >= 0; i--)); do
    p=${session_pids[i]}
    kill -TERM "$p" 2>/dev/null || continue
    for _ in $(seq 100); do session_alive "$p" || break; sleep 0.1; done
    kill -KILL "$p" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}

session_fail() {
  echo "${session_name:-session}: $*" >&2
  exit 1
}

session_alive() { [ -e "/proc/$1" ] && ! grep -q '^State:.*zombie' "/proc/$1/status" 2>/dev/null; }

# Runs COMMAND... until it succeeds, for up to SECONDS; returns 1 then.
session_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

session_xvfb() {
  # -r: no key repeats. A busy machine may hold a key down long enough for
  # one, and a Down too many or a letter typed twice goes astray.
  Xvfb ${XVFB_DISPLAY:-} -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -r 5>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  local xvfb=$!
  session_pids+=($xvfb)
  session_until 30 session_xvfb_up $xvfb || true
  [ -s "$work/display" ] || session_fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=:$(cat "$work/display")
}
session_xvfb_up() { [ -s "$work/display" ] || ! session_alive "$1"; }

session_emulator() {
  local device=$1
  shift
  store=$work/registry.reg
  emulator_store "$store" 0
  mkfifo "$work/control"
  exec 9<>"$work/control"
  (echo $BASHPID >"$work/emulator.pid"
   exec "$bin/adapter-emulator" --port 7 --baud 115200 --firmware 27 --status-period 500 --registry "$store" \
     --device "$device" "$@" <"$work/control" 2>"$work/emulator.err" 9>&-) |
    while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >"$work/emulator.log" &
  session_pids+=($!)
  session_until 30 test -s "$work/emulator.pid" || session_fail "the emulator did not start"
  emulator=$(cat "$work/emulator.pid")
  session_pids+=("$emulator")
  session_wait ' ready ' 30
}

session_send() { echo "$*" >&9; }

# Both ends of the line still run: a wait for the other is in vain otherwise.
session_check() {
  if [ -n "$emulator" ] && ! session_alive "$emulator"; then
    cat "$work/emulator.err" >&2
    session_fail "the emulator ended"
  fi
  if [ -n "$ostan" ] && ! session_alive "$ostan"; then
    tail -20 "$work/program.log" >&2
    session_fail "the program ended"
  fi
}

session_wait() {
  local end=$((SECONDS + $2))
  until grep -q -- "$1" "$work/emulator.log"; do
    session_check
    if [ $SECONDS -ge $end ]; then
      cat "$work/emulator.err" >&2
      session_fail "no '$1' from the emulator in $2 s"
    fi
    sleep 0.1
  done
}

# The program's folder is $work: its file dialogs open there, and whatever
# it would write relative to it stays there. Only in the background (&): the
# command takes the place of the background shell, so $! is its process.
session_run() { cd "$work" && exec env "$@"; }

session_program() {
  session_run OSTAN_REGISTRY="$store" OSTAN_TRACE_STARTUP=1 "$@" "$program" >"$work/program.log" 2>&1 &
  ostan=$!
  session_pids+=($ostan)
  session_wait ' cmd FF' 60 # the adapter reset of the start-up
  # The start-up's trace comes once the main window is enabled: keys sent
  # before it, while the start-up still talks to the adapter, are lost.
  local end=$((SECONDS + 60))
  until grep -q '^startup:' "$work/program.log"; do
    session_check
    [ $SECONDS -lt $end ] || session_fail "the start-up did not end in 60 s"
    sleep 0.1
  done
  main_window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ostan$' | head -1) || true
  [ -n "$main_window" ] || session_fail "no main window"
}

session_focus_main() {
  timeout 30 xdotool windowfocus --sync "$main_window" || session_fail "the main window did not take the focus"
}

# A window other than KNOWN (a list) has the focus and shows: $dialog.
session_new_focus() {
  dialog=$(xdotool getwindowfocus 2>/dev/null) || return 1
  ! grep -qx "$dialog" <<<"$1" && xdotool search --onlyvisible --name '' 2>/dev/null | grep -qx "$dialog"
}

session_dialog() {
  local known _
  known=$(xdotool search --onlyvisible --name '' 2>/dev/null)
  # Keys that reached a program still busy elsewhere are not lost, only
  # late; the tries after the first are for a key that was.
  for _ in 1 2 3; do
    session_new_focus "$known" && return 0
    session_focus_main
    xdotool key "$@"
    session_until 10 session_new_focus "$known" && return 0
    session_check
  done
  session_fail "no window took the focus after $*"
}

session_gone() { ! xdotool search --onlyvisible --name '' 2>/dev/null | grep -qx "$1"; }

# The dialog opens in $work and NAME is typed without its suffix, which the
# dialog adds. While a name is typed, the dialog selects in its list the file
# that the text so far names (with the suffix), and a busy dialog may put
# that file's name into the field before the rest of the keys arrive: a
# whole path typed picked its folders on the way and ended as a wrong name
# in another folder; the bare name names its file only with its last key.
# An Enter that the name's completion list took (it completes to the same
# file) gets one more.
session_save() {
  local _
  session_dialog ctrl+s
  xdotool key ctrl+a # a name kept from the last save
  xdotool type --delay 5 "$1"
  for _ in 1 2; do
    save_t0=$EPOCHREALTIME
    xdotool key Return
    session_until 10 session_gone "$dialog" && return 0
    session_check
  done
  session_fail "the save dialog did not close"
}

# The caption the device dialog lists: the first text of the library's profile.
device_caption() {
  local caption
  caption=$(sed -n '/PluginProfile Profile{/,/}/p' "$root/plugins/$1/Profile.h" 2>/dev/null | grep -o '"[^"]*"' | head -1 | tr -d '"')
  [ -n "$caption" ] || session_fail "no profile caption for $1"
  echo "$caption"
}

# The row of CAPTION in the device dialog's list.
device_row() {
  local lib captions=()
  for lib in "$(dirname "$program")"/Plugins/*.so; do
    lib=$(basename "$lib" .so)
    [ -f "$root/plugins/$lib/Profile.h" ] && captions+=("$(device_caption "$lib")")
  done
  python3 -c '
import sys
want, names = sys.argv[1], sorted(sys.argv[2:], key=str.casefold)
print(names.index(want))' "$1" "${captions[@]}" || session_fail "no row for $1 in the device list"
}

# Opens the device dialog (Ctrl+D) and selects DEVICE's entry; $dialog is
# the dialog's window.
session_select() {
  local caption row name
  caption=$(device_caption "$1")
  row=$(device_row "$caption")
  session_dialog ctrl+d
  name=$(xdotool getwindowname "$dialog" 2>/dev/null || true)
  [ "$name" = "Выбор прибора" ] || session_fail "Ctrl+D opened '$name', not the device dialog"
  # The list has the focus, and keys reach it in their order now. A typed
  # caption would select by prefix, and on a busy machine the keyboard
  # search restarts between two keys and lands on another "Блок датчкика
  # ..."; so the entry is reached by its row: Home selects the first.
  xdotool key Home
  [ "$row" -eq 0 ] || xdotool key --delay 30 $(printf 'Down %.0s' $(seq "$row"))
}

# DEVICE chosen in the device dialog as a user chooses it, OK pressed.
session_choose() {
  session_select "$1"
  xdotool key Return
  session_wait ' cmd 04 ' 30
}

session_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | wc -l; }
session_more_windows() { [ "$(session_windows)" -gt "$1" ]; }

# "Режим отладки" in the Управление menu, which opens on "Поиск адаптера":
# two steps down pass "Сброс адаптера" and the disabled "Сброс КЗ". The menu
# is reached by Latin keys: Alt alone puts the menu bar in keyboard mode on
# "Файл", two steps right reach "Управление" and Down opens it. Alt+У needs
# a key Xvfb's keymap lacks; xdotool binds it to a spare key code and unbinds
# it at once, and a busy program that reads the keymap late gets no key. It
# is the second try, for a style without the menu bar's Alt mode.
session_open_log() {
  local try windows
  for try in 1 2 3 4; do
    session_focus_main
    windows=$(session_windows)
    if [ $((try % 2)) -eq 1 ]; then
      xdotool key alt
      xdotool key Right Right Down
    else
      xdotool key alt+Cyrillic_u
    fi
    if session_until 10 session_more_windows "$windows"; then # the menu is up
      xdotool key Down Down Return
      timeout 10 xdotool search --sync --onlyvisible --name '^Отладка$' >/dev/null && return 0
    fi
    session_check
    xdotool key Escape Escape
  done
  session_fail "the log window did not open"
}

session_stats_lines() { grep -c ' stats ' "$work/emulator.log" || true; }
session_stats_more() { [ "$(session_stats_lines)" -gt "$1" ]; }

session_stats() {
  local before
  before=$(session_stats_lines)
  session_send stats
  session_until 30 session_stats_more "$before" || session_fail "no stats from the emulator"
  grep ' stats ' "$work/emulator.log" | tail -1 | awk '{print $4, $6, $8}'
}

session_cpu_ticks() { awk '{print $14 + $15}' "/proc/$ostan/stat"; }

# Times the program's main thread went to sleep and was woken.
session_wakeups() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$ostan/status"; }
