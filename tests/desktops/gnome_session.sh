# shellcheck shell=bash
# A headless GNOME session as its users run it, for the tests that source this file with the build
# folder as their first argument (after tests/wayland/sway_session.sh, whose helpers it uses: skip,
# require_tools, make_work, session_env, fail, end_saver, is): gnome-shell on a 1280x1024 virtual
# monitor, Wayland only, as the user nobody when run as root, with a private XDG_RUNTIME_DIR and
# home, a private session bus and a second private bus standing in for the system bus (the shell
# gives up without one), XDG_CURRENT_DESKTOP=GNOME, the overview left. The session bus starts what
# a GNOME session starts on demand from Debian's service files: xdg-desktop-portal with its GNOME
# backend (xdg-desktop-portal-gnome, the Access dialog in gnome-shell itself), xdg-permission-store,
# dconf. Input comes through a mutter remote desktop session, screenshots through
# org.gnome.Shell.Screenshot, both from tests/desktops/gnome_session_tool; that input resets the
# idle time of mutter's org.gnome.Mutter.IdleMonitor, which answers on the session bus too.
#
#   . tests/desktops/gnome_session.sh BUILD_DIR
#   make_work NAME [FOLDER...]          (sway_session.sh: $work with run/ and tmp/)
#   start_gnome_session                 the shell, the buses, the tool, $work/home and $work/shots;
#                                       $env_vars (the session's environment), $gnome_bus
#   gnome_user COMMAND...               COMMAND as the session's user in the session's environment
#   gnome_background FILE.png           the desktop's wallpaper, stretched
#   gnome_start_portal                  the portal running, with Screenshot (skips otherwise)
#   gnome_screenshot_permission [yes|no|unset]   the answer the portal stored for screenshots
#   gnome_key CODE | gnome_click X Y    input (an evdev key code: 45 is x, 1 Escape, 28 Return)
#   gnome_shot NAME                     the screen into $work/NAME.ppm (for is, rgb)
#   stop_gnome_session                  everything started here, last first, and $work removed (the
#                                       EXIT trap start_gnome_session sets; a test with clean-up of
#                                       its own calls it from its own trap)

. "$(dirname "${BASH_SOURCE[0]}")/../wayland/sway_session.sh" "$1"
gnome_tool=$build/tests/gnome_session_tool
gnome_width=1280 gnome_height=1024
# The permission store's entry that holds the answer to "Allow Applications to Take Screenshots?" for
# every program that is not sandboxed (their application id is empty).
gnome_permission_table=screenshot gnome_permission_id=screenshot

gnome_pids=()
gnome_tool_pid=

# start_gnome_session: needs make_work first; skips when the shell does not start.
start_gnome_session() {
  trap stop_gnome_session EXIT
  require_tools gnome-shell dbus-daemon gdbus gsettings setpriv /usr/libexec/xdg-desktop-portal \
    /usr/libexec/xdg-desktop-portal-gnome /usr/libexec/xdg-permission-store
  mkdir -p "$work/home" "$work/shots"
  [ ${#as_user[@]} -eq 0 ] || chown nobody "$work/home" "$work/shots"
  if [ ${#as_user[@]} -gt 0 ] && ! "${as_user[@]}" test -x "$gnome_tool"; then
    mkdir -p -m 755 "$work/bin"
    cp "$gnome_tool" "$work/bin/" && gnome_tool=$work/bin/${gnome_tool##*/}
  fi
  gnome_bus="unix:path=$work/run/bus"
  # Everything of the session sees the same environment: the bus passes it on to what it starts,
  # the portal's GNOME backend included (it is a Wayland client of the shell).
  session_env HOME="$work/home" TMPDIR="$work/tmp" XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland \
    NO_AT_BRIDGE=1 GSETTINGS_BACKEND=dconf WAYLAND_DISPLAY=wayland-gnome DBUS_SESSION_BUS_ADDRESS="$gnome_bus" \
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/run/system-bus"
  "${as_user[@]}" "${env_vars[@]}" dbus-daemon --session --address="$gnome_bus" --nofork \
    >"$work/bus.log" 2>&1 &
  gnome_pids+=($!)
  # The shell only needs a system bus to connect to; nothing on it answers.
  sed -e "s|<listen>.*</listen>|<listen>unix:path=$work/run/system-bus</listen>|" \
    -e '/<standard_session_servicedirs/d' /usr/share/dbus-1/session.conf >"$work/system-bus.conf"
  chmod 644 "$work/system-bus.conf"
  "${as_user[@]}" "${env_vars[@]}" dbus-daemon --config-file="$work/system-bus.conf" --nofork \
    >"$work/system-bus.log" 2>&1 &
  gnome_pids+=($!)
  for _ in $(seq 50); do
    [ -S "$work/run/bus" ] && [ -S "$work/run/system-bus" ] && break
    sleep 0.1
  done
  [ -S "$work/run/bus" ] && [ -S "$work/run/system-bus" ] || skip "the private buses did not start"
  "${as_user[@]}" "${env_vars[@]}" gnome-shell --headless --wayland --no-x11 \
    --virtual-monitor ${gnome_width}x${gnome_height} --wayland-display wayland-gnome >"$work/gnome-shell.log" 2>&1 &
  gnome_pids+=($!)
  local up=
  for _ in $(seq $((150 * slow))); do
    kill -0 "${gnome_pids[-1]}" 2>/dev/null || break
    gnome_overview 2>/dev/null | grep -q . && { up=1; break; }
    sleep 0.2
  done
  [ -n "$up" ] || { tail -5 "$work/gnome-shell.log"; skip "headless gnome-shell did not start"; }
  # The tool's one connection serves every input and screenshot of the test.
  coproc gnome_tool_io { exec "${as_user[@]}" "${env_vars[@]}" "$gnome_tool" 2>"$work/gnome-tool.log"; }
  gnome_tool_pid=$gnome_tool_io_PID
  exec {gnome_tool_in}>&"${gnome_tool_io[1]}" {gnome_tool_out}<&"${gnome_tool_io[0]}"
  # The shell opens its overview once its start-up animation is over, and may do so after an
  # early request to leave it: left until it stays left for a second.
  local left=0
  for _ in $(seq $((100 * slow))); do
    if gnome_overview | grep -q false; then
      left=$((left + 1))
      [ $left -ge 10 ] && break
    else
      left=0
      gnome_tool_command overview || skip "cannot leave the overview: $gnome_tool_reply"
    fi
    sleep 0.1
  done
  [ $left -ge 10 ] || skip "the shell stays in its overview"
  # The overview's slide away.
  sleep 0.5
  # A keyboard and a pointer the whole time, as on a desktop: a client does not receive the first
  # key of a keyboard that appears only to type it.
  gnome_tool_command seat || skip "no remote desktop input: $gnome_tool_reply"
  # The overview's slide away.
  sleep 0.5
}

gnome_user() { "${as_user[@]}" "${env_vars[@]}" "$@"; }
gnome_overview() {
  gnome_user gdbus call --session --timeout 5 --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive
}

# gnome_tool_command LINE: the tool's answer in $gnome_tool_reply; fails unless it is "ok"
gnome_tool_command() {
  gnome_tool_reply=
  echo "$*" >&"$gnome_tool_in" || { gnome_tool_reply="the tool has ended"; return 1; }
  read -r -t $((30 * slow)) gnome_tool_reply <&"$gnome_tool_out" || gnome_tool_reply="the tool does not answer"
  [ "$gnome_tool_reply" = ok ]
}
gnome_key() { gnome_tool_command key "$1" || fail "key $1: $gnome_tool_reply"; }
gnome_click() {
  gnome_tool_command click $(($1 - gnome_width + 1)) $(($2 - gnome_height + 1)) ||
    fail "click at $1,$2: $gnome_tool_reply"
}
gnome_shot() {
  rm -f "$work/$1.ppm"
  gnome_tool_command shot "$work/shots/$1.ppm" && mv "$work/shots/$1.ppm" "$work/$1.ppm" ||
    { fail "no screenshot: $gnome_tool_reply"; return 1; }
}

gnome_background() {
  cp "$1" "$work/home/background.png" && chmod 644 "$work/home/background.png"
  gnome_user gsettings set org.gnome.desktop.background picture-options stretched &&
    gnome_user gsettings set org.gnome.desktop.background picture-uri "file://$work/home/background.png" &&
    gnome_user gsettings set org.gnome.desktop.background picture-uri-dark "file://$work/home/background.png"
}

# gnome_start_portal: the portal started, as on a desktop the user has been at for a while
gnome_start_portal() {
  if ! gnome_user gdbus call --session --timeout $((30 * slow)) --dest org.freedesktop.portal.Desktop \
      --object-path /org/freedesktop/portal/desktop --method org.freedesktop.DBus.Introspectable.Introspect |
      grep -q 'interface name="org.freedesktop.portal.Screenshot"'; then
    tail -5 "$work/bus.log"; skip "the desktop portal offers no Screenshot here"
  fi
}

# gnome_screenshot_permission [VALUE]: sets the stored answer for unsandboxed programs (yes, no;
# unset removes it); without an argument prints it (empty when there is none)
gnome_screenshot_permission() {
  local store=(gdbus call --session --timeout 10 --dest org.freedesktop.impl.portal.PermissionStore
    --object-path /org/freedesktop/impl/portal/PermissionStore)
  case ${1:-} in
    '')
      gnome_user "${store[@]}" --method org.freedesktop.impl.portal.PermissionStore.Lookup \
        $gnome_permission_table $gnome_permission_id 2>/dev/null | sed -nE "s/.*'': \['([a-z]*)'\].*/\1/p"
      ;;
    unset)
      gnome_user "${store[@]}" --method org.freedesktop.impl.portal.PermissionStore.DeletePermission \
        $gnome_permission_table $gnome_permission_id '' >/dev/null 2>&1 || true
      ;;
    *)
      gnome_user "${store[@]}" --method org.freedesktop.impl.portal.PermissionStore.SetPermission \
        $gnome_permission_table true $gnome_permission_id '' "['$1']" >/dev/null
      ;;
  esac
}

stop_gnome_session() {
  [ -z "${saver_pid:-}" ] || kill -9 "$saver_pid" 2>/dev/null
  if [ -n "$gnome_tool_pid" ]; then
    exec {gnome_tool_in}>&- 2>/dev/null
    kill "$gnome_tool_pid" 2>/dev/null
    gnome_tool_pid=
  fi
  # The shell before the buses: it would log every service it loses.
  local i
  for ((i = ${#gnome_pids[@]} - 1; i >= 0; i--)); do kill "${gnome_pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
  gnome_pids=()
  [ -z "${work:-}" ] || rm -rf "$work"
}
