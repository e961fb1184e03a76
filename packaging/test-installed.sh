#!/usr/bin/env bash
# The Debian package tested as a user meets it, on a Debian 12 machine, as
# root (./build.sh test runs it after the other tests):
#   packaging/test-installed.sh DEB
# installs the package with dpkg -i (its dependencies with apt-get), makes a
# user for the test, and as that user starts the installed program under
# xvfb-run: the first start makes the user's database, a row entered through
# the real window (menu, buttons and boxes worked with the keyboard and mouse
# through xdotool) lands there, a second start keeps it. Then the package is
# removed and the user's database must still be there. Any step that cannot
# run fails the test; nothing is skipped. Bounded in time (TIMEOUT seconds).
set -euo pipefail

if [ "${1:-}" = "--drive" ]; then
  # As the test user, inside xvfb-run.
  run_dir="$2"
  db="$HOME/.local/share/Lintora/kavro.mdb"
  wait_window() {
    timeout 60 xdotool search --sync --onlyvisible --name '^Lintora$' | head -1
  }
  rows() {
    sqlite3 -batch "$db" "select 项目编号 || '|' || 后续项目名称 || '|' || 获得经费 from 后续项目;"
  }
  start() {
    lintora >>"$run_dir/program.log" 2>&1 &
    echo $! >"$run_dir/pid"
    win="$(wait_window)"
    [ -n "$win" ] || { echo "the main window did not appear" >&2; exit 1; }
    sleep 2
  }
  stop() {
    local pid
    pid="$(cat "$run_dir/pid")"
    kill "$pid"
    timeout 30 tail --pid="$pid" -f /dev/null
  }
  case "$3" in
    first)
      [ ! -e "$db" ] || { echo "$db exists before the first start" >&2; exit 1; }
      start
      [ -f "$db" ] || { echo "the first start made no $db" >&2; exit 1; }
      # 成果推广与后续 > 添加后续项目信息: the first menu clicked, then four to
      # the right, where its first command is chosen.
      xdotool mousemove --window "$win" 20 12 click 1
      sleep 1
      xdotool key Right Right Right Right Return
      sleep 2
      # Into the window: the project number box, past the six other boxes to
      # "添加后续项目", pressed; it puts the focus back in the number box.
      xdotool key Tab
      sleep 0.5
      for _ in 1 2 3 4 5 6 7; do xdotool key Tab; done
      sleep 0.5
      xdotool key space
      sleep 1
      xdotool type --delay 30 'CI-001'
      xdotool key Tab
      xdotool type --delay 30 'Follow-on study'
      for _ in 1 2 3 4 5; do xdotool key Tab; done
      xdotool type --delay 30 '12.5'
      sleep 0.5
      # "确认输入" (the disabled "添加后续项目" is passed over), then the
      # notice that the row was added.
      xdotool key Tab space
      for _ in $(seq 30); do
        [ "$(xdotool search --onlyvisible --name '^Lintora$' | wc -l)" -ge 2 ] && break
        sleep 1
      done
      xdotool key Return
      sleep 1
      stop
      ;;
    second)
      start
      stop
      ;;
  esac
  rows
  exit 0
fi

deb="$(readlink -f "${1:?usage: $0 DEB}")"
TIMEOUT="${TIMEOUT:-600}"
user=lintora-pkgtest
passed=0
ok() { passed=$((passed + 1)); echo "ok - $*"; }
fail() {
  echo "not ok - $*" >&2
  echo "package-test: $passed passed, 1 failed"
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "must run as root (installs and removes the package, makes a user)"
[ -f "$deb" ] || fail "no package at $deb"
for tool in dpkg apt-get xvfb-run xdotool sqlite3 runuser useradd; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done

work="$(mktemp -d /tmp/lintora-pkgtest.XXXXXX)"
cleanup() {
  userdel -r "$user" >/dev/null 2>&1 || true
  dpkg -r lintora >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
# A test user left by an earlier, interrupted run goes first.
if id "$user" >/dev/null 2>&1; then
  userdel -r "$user" >/dev/null 2>&1 || true
fi
if dpkg-query -W -f='${Status}' lintora 2>/dev/null | grep -q 'install ok installed'; then
  dpkg -r lintora >/dev/null
fi

# Install: dpkg, and apt-get for what it still needs.
if ! dpkg -i "$deb" >"$work/install.log" 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get install -f -y -qq >>"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "the package could not be installed"; }
fi
dpkg-query -W -f='${Status}' lintora | grep -q 'install ok installed' || fail "lintora is not installed"
ok "installed $(basename "$deb") with its dependencies"
for f in /usr/bin/lintora /usr/lib/lintora/lintora /usr/lib/lintora/kavro.mdb /usr/lib/lintora/word.doc \
         /usr/lib/lintora/Excel.xls /usr/share/applications/lintora.desktop /usr/share/man/man1/lintora.1.gz \
         /usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/lintora.png; do
  [ -f "$f" ] || fail "$f is not installed"
done
ok "program, templates, menu entry, icons and manual page are in place"

useradd -m -s /bin/bash "$user"
home="$(getent passwd "$user" | cut -d: -f6)"
db="$home/.local/share/Lintora/kavro.mdb"
cp "$0" "$work/drive.sh"
chmod 755 "$work" "$work/drive.sh"
# The program's output and process id, written by the user.
run="$work/run"
install -d -o "$user" -m 755 "$run"
as_user() {
  timeout "$TIMEOUT" runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" \
    PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$work/drive.sh" --drive "$run" "$1"
}
expected="CI-001|Follow-on study|12.5"
out="$(as_user first)" || { cat "$run/program.log" >&2 || true; fail "first start as $user"; }
[ -f "$db" ] || fail "no user database at $db"
[ "$(stat -c %U "$db")" = "$user" ] || fail "$db does not belong to $user"
ok "the first start made $db"
[ "$out" = "$expected" ] || { cat "$run/program.log" >&2 || true; fail "rows after entering one: '$out', expected '$expected'"; }
ok "the row entered through the window is in the user's database"
before="$(stat -c %i:%Y "$db")"
out="$(as_user second)" || { cat "$run/program.log" >&2 || true; fail "second start as $user"; }
[ "$out" = "$expected" ] || fail "rows after the second start: '$out', expected '$expected'"
[ "$(stat -c %i:%Y "$db")" = "$before" ] || fail "the second start replaced $db"
ok "a second start keeps the user's database and its row"
dpkg --verify lintora >"$work/verify.log" 2>&1 || { cat "$work/verify.log" >&2; fail "installed files changed"; }
[ ! -s "$work/verify.log" ] || { cat "$work/verify.log" >&2; fail "installed files changed"; }
ok "the installed files, the empty database among them, are unchanged"

dpkg -r lintora >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "dpkg -r lintora"; }
[ ! -e /usr/lib/lintora/lintora ] || fail "the program is still there after removal"
out="$(sqlite3 -batch "$db" "select 项目编号 || '|' || 后续项目名称 || '|' || 获得经费 from 后续项目;")" \
  || fail "the user's database is unreadable after removal"
[ "$out" = "$expected" ] || fail "the user's database lost its row with the package"
ok "removing the package leaves the user's database and its row"
echo "package-test: $passed passed, 0 failed"
