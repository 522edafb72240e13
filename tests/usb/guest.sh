#!/bin/bash
# The scenarios of one group of the USB tests, run in the guest as its first
# process (tests/usb/run.sh boots it): the host's programs against loggers
# behind emulated FTDI converters, found and driven through the kernel's
# usbserial/ftdi_sio driver. Lines beginning "@@" on the console speak to the
# host: @@ok/@@fail NAME (a scenario's result), @@note TEXT, @@unplug ID,
# @@plug ID SERIAL NAME [simulator arguments] (a fresh logger, transcript
# NAME.transcript), @@arm ID NAME CMD DELAY_MS (unplug ID once its logger NAME
# has received CMD), @@end. Every wait here has a limit.
set -u
for arg in $(cat /proc/cmdline); do
  case $arg in
    dorv.group=*) group=${arg#*=} ;;
    dorv.out=*) out=${arg#*=} ;;
    dorv.build=*) build=${arg#*=} ;;
    dorv.release=*) release=${arg#*=} ;;
  esac
done
src=$(cd "$(dirname "$0")/../.." && pwd)
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root LANG=C.UTF-8 TZ=UTC QT_QPA_PLATFORM=offscreen
# What is written here goes to the memory overlay; the host's own /tmp and
# /run stay visible below it (the programs under test may live there).
mkdir -p "$out"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 out "$out"
dir=$out/$group
bin=$build/bin
# No registration of any port: the loggers are found through sysfs alone.
export DORV_RUNTIME_DIR=/run/dorv-usb-guest
rm -rf "$DORV_RUNTIME_DIR"
mkdir -m 700 -p "$DORV_RUNTIME_DIR"

say() { echo "@@$*"; }
ok() { say "ok $group: $*"; }
fail() { say "fail $group: $*"; }
finish() {
  say end
  sync
  echo o >/proc/sysrq-trigger
  sleep 30
}

# wait_for WHAT SECONDS COMMAND...: until COMMAND holds, at most SECONDS.
wait_for() {
  local what=$1 end=$((SECONDS + $2))
  shift 2
  until "$@"; do
    if ((SECONDS >= end)); then
      fail "waited $((SECONDS - end + $2)) s for $what, in vain"
      return 1
    fi
    sleep 0.1
  done
}
# The ttyUSB node of the converter with this USB serial number.
tty_of() {
  local t
  for t in /sys/class/tty/ttyUSB*; do
    [ -e "$t" ] && [ "$(cat "$t/device/../../serial" 2>/dev/null)" = "$1" ] && basename "$t"
  done
}
present() { [ -n "$(tty_of "$1")" ] && [ -e "/dev/$(tty_of "$1")" ]; }
gone() { [ -z "$(tty_of "$1")" ]; }
# The port name `dorv list` gives the converter with this serial number.
com_of() { "$bin/dorv" list | awk -v s="$1" '$3 == s { print $1 }'; }
# run NAME SECONDS COMMAND...: output to NAME.out and NAME.err; the status.
run() {
  local name=$1 limit=$2
  shift 2
  timeout -k 5 "$limit" "$@" >"$dir/$name.out" 2>"$dir/$name.err"
}
# expect NAME WHAT COMMAND...: a check, said as it came out.
expect() {
  local name=$1 what=$2
  shift 2
  if "$@"; then ok "$name: $what"; else fail "$name: $what (see $dir/$name.*)"; fi
}
has() { grep -qF -- "$2" "$dir/$1"; }
lines() { wc -l <"$1"; }

# ---- basic: discovery, every operation, the converter, firmware, window ----
group_basic() {
  both() { present DORV0001 && present FTDI0001; }
  wait_for "DORV0001 and FTDI0001" 30 both
  local L C t
  t=$(tty_of DORV0001)
  say "note basic: DORV0001 on /dev/$t, latency timer $(cat /sys/bus/usb-serial/devices/$t/latency_timer) ms before the utility"
  run list 60 "$bin/dorv" list
  L=$(awk '$3 == "DORV0001" { print $1 }' "$dir/list.out")
  C=$(awk '$3 == "FTDI0001" { print $1 }' "$dir/list.out")
  expect list "dorv list names the logger on /dev/$t by its serial number (sysfs alone)" \
    grep -qP "^$L\t/dev/$t\tDORV0001\tlogger$" "$dir/list.out"
  expect list "the generic converter is listed as a converter" \
    grep -qP "^$C\t/dev/ttyUSB[0-9]+\tFTDI0001\tconverter$" "$dir/list.out"
  expect list "no port registered in the runtime directory" \
    test -z "$(ls -A "$DORV_RUNTIME_DIR/ports" 2>/dev/null)"

  run info 90 "$bin/dorv" info --port "$L"
  expect info "dorv info reads the logger over USB" \
    bash -c "[ \$? = 0 ] && grep -q '^records: 1000$' '$dir/info.out' && grep -q '^serial: DORV0001$' '$dir/info.out'"

  run download 120 "$bin/dorv" download --port "$L" -o "$dir/download.csv"
  expect download "a full download over USB is byte-identical to the same over a pseudo-terminal" \
    cmp -s "$dir/download.csv" "$dir/reference.csv"
  say "note basic: latency timer $(cat /sys/bus/usb-serial/devices/$t/latency_timer) ms after the utility"

  run set 90 "$bin/dorv" set interval 30min --port "$L"
  expect set "a settings change is sent and read back" has set.out "interval: 30min"
  run monitor 90 "$bin/dorv" monitor --count 3 --port "$L"
  expect monitor "three lines of live values" test "$(grep -c ' X=' "$dir/monitor.out")" = 3
  run burst 90 "$bin/dorv" burst 5 -o "$dir/burst.csv" --port "$L"
  expect burst "a 5 ms burst of 5 s saved whole" test "$(lines "$dir/burst.csv" 2>/dev/null)" = 1002

  run converter 90 "$bin/dorv" info --port "$C"
  expect converter "the generic converter is used when asked for (FTDI ticked)" \
    has converter.out "serial: FTDI0001"

  # The firmware button with the generated test image: refused over USB,
  # nothing sent.
  local before
  before=$(lines "$dir/l1.transcript")
  cat >"$dir/refuse.script" <<EOF
answer-delay 0
until Form1.LoggerReady == 1 30000
until Form1.Timer1.Interval == 1000 10000
wait 500
click Form1.Button39
messages
EOF
  run refuse 90 "$bin/dorv-script" "$dir/refuse.script"
  expect refuse "the firmware button refuses the test image for a logger over USB" \
    has refuse.out "message: このプログラムにはリリース版のファームウェアが入っていないため"
  expect refuse "and sends nothing" \
    bash -c "! tail -n +$((before + 1)) '$dir/l1.transcript' | grep -qx e"

  # The window itself, offscreen: found over USB, connected, a download.
  cat >"$dir/window.script" <<EOF
until Form1.LoggerReady == 1 30000
until Form1.Timer1.Interval == 1000 10000
wait 500
click Form1.Button30
until Form1.Downloading == 0 60000
print Form1.RecordCount
expect Form1.RecordCount == 1000
expect Form1.Memo1.Lines.Count == 1002
EOF
  DORV_SCREENSHOT_DIR=$dir/window DORV_SCREENSHOT_SCRIPT=$dir/window.script DORV_SCREENSHOT_WAIT=60 \
    run window 150 "$bin/dorv-screenshot"
  expect window "the window connects over USB and downloads" \
    bash -c "grep -q 'Form1.RecordCount=1000' '$dir/window.out' && ! grep -q 'did not hold' '$dir/window.err' && test -s '$dir/window/Form1.png'"

  # A program built with a release image sends it whole over USB.
  before=$(lines "$dir/l1.transcript")
  cat >"$dir/release.script" <<EOF
answer-delay 0
until Form1.LoggerReady == 1 30000
until Form1.Timer1.Interval == 1000 10000
wait 500
answer ok
click Form1.Button39
until Form1.FirmwareUpdating == 1 20000
until Form1.FirmwareUpdating == 0 180000
until Form1.Timer1.Interval == 1000 30000
messages
EOF
  run release 240 "$release/bin/dorv-script" "$dir/release.script"
  tail -n +$((before + 1)) "$dir/l1.transcript" >"$dir/release.transcript"
  expect release "a release build sends its image whole over USB (3038 records, the comment, qs, m)" \
    bash -c "[ \$(grep -c '^:' '$dir/release.transcript') = 3038 ] && grep -qx ';PIC18F87K90' '$dir/release.transcript' && grep -A1 -x qs '$dir/release.transcript' | tail -1 | grep -qx m"

  expect echo "the logger received commands only, never its own answers back" \
    bash -c "! grep -q '@' '$dir/l1.transcript'"

  # The generic converter alone: not used until its check box is ticked.
  say "unplug l1"
  wait_for "DORV0001 to leave" 20 gone DORV0001
  before=$(lines "$dir/c1.transcript")
  cat >"$dir/checkbox.script" <<EOF
until Form1.Caption == Serching D-ORV KRB Updater 1.00 30000
expect Form1.Image4.Visible == true
wait 3000
print Form1.LoggerReady
click Form1.CheckBox1
until Form1.LoggerReady == 1 30000
expect Form1.Edit5.Text == FTDI
expect Form1.Caption == D-ORV KRB Updater 1.00
EOF
  run checkbox 90 "$bin/dorv-script" "$dir/checkbox.script"
  local rc=$?
  expect checkbox "the converter is left alone until FTDI is ticked, then connected" \
    bash -c "[ $rc = 0 ] && grep -q 'Form1.LoggerReady=0' '$dir/checkbox.out'"
  # Its first command after the tick is the wake-up of the connect.
  expect checkbox "nothing was sent to it before" \
    bash -c "tail -n +$((before + 1)) '$dir/c1.transcript' | head -1 | grep -qx m"
}

# ---- unplug: in every phase, then plugged in again ----
# unplug_phase NAME CMD DELAY PROGRAM ACTION NEXT_ARGS
#   PROGRAM (a script runner) connects and runs the ACTION (script lines);
#   the logger l1 (transcript $cur) is unplugged DELAY ms after it received
#   CMD. The program must say at once that the logger was disconnected and
#   from which port (the reply watchdog would say only after 5 s of silence,
#   and without the cause). A fresh logger (simulator arguments NEXT_ARGS,
#   for the next phase) is plugged in while the old node is still held open:
#   the program must find it and change a setting on it.
cur=l1
n=0
unplug_phase() {
  local name=$1 cmd=$2 delay=$3 program=$4 action=$5 next=$6 t holder pid com
  t=$(tty_of DORV0001)
  com=$(com_of DORV0001)
  # Raw and without echo: a held terminal in its default settings would echo
  # the logger's answers back to it.
  stty -F "/dev/$t" raw -echo clocal 2>/dev/null
  sleep 3600 <"/dev/$t" &
  holder=$!
  cat >"$dir/$name.script" <<EOF
answer-delay 0
until Form1.LoggerReady == 1 30000
$action
until Form1.LoggerReady == 0 8000
until Form1.SerialPort1Open == 0 1000
print Form1.RecordCount
print Form1.Memo1.Lines.Count
print Form1.FastRowsExpected
messages
until Form1.LoggerReady == 1 60000
until Form1.Timer1.Interval == 1000 15000
until Form1.MonitorStartPending == 0 15000
wait 1000
until Form1.SerialPort1Open == 0 5000
choose Form1.ComboBox2 5min
until Form1.SerialPort1Open == 0 10000
until Form1.Timer1.Interval == 1000 10000
EOF
  say "arm l1 $cur $cmd $delay"
  timeout -k 5 180 "$program" "$dir/$name.script" >"$dir/$name.out" 2>"$dir/$name.err" &
  pid=$!
  wait_for "$name: DORV0001 to leave" 90 gone DORV0001
  # The old node lingers (held open here); the logger comes back as another.
  sleep 1
  n=$((n + 1))
  say "plug l1 DORV0001 l1-$n $next"
  wait_for "$name: DORV0001 to come back" 30 present DORV0001
  local back
  back=$(tty_of DORV0001)
  expect "$name" "plugged in again as another node ($back) while /dev/$t is still held" \
    test "$back" != "$t"
  wait "$pid"
  local rc=$?
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  expect "$name" "unplugged: said at once, naming the port ($com, /dev/$t)" \
    has "$name.out" "ロガーとの接続が切れました ($com, /dev/$t)"
  expect "$name" "found again after the plug and used without a restart" \
    bash -c "[ $rc = 0 ] && grep -qx jE '$dir/l1-$n.transcript'"
  cur=l1-$n
}

group_unplug() {
  local fw=$release/bin/dorv-script paced="--records 3000 --seed 9 --pace-baud 115200"
  wait_for "DORV0001" 30 present DORV0001
  # Connecting: the logger answers the wake-up but never gives its prompt
  # (the exchange stays open), and leaves a second later.
  unplug_phase connect m 1000 "$bin/dorv-script" "" "$paced --fault no-prompt=j^"
  # A settings exchange left open the same way.
  unplug_phase settings 'j^' 500 "$bin/dorv-script" \
    "until Form1.Timer1.Interval == 1000 15000
wait 1000
choose Form1.ComboBox2 30min" "$paced"
  # A download of 3000 records at the line's pace: the records that came stay.
  unplug_phase download D 1500 "$bin/dorv-script" \
    "until Form1.Timer1.Interval == 1000 15000
wait 1000
click Form1.Button30" "$paced --fault no-prompt=n"
  expect download "the records received are kept, ready to be saved" \
    bash -c "c=\$(sed -n 's/^Form1.RecordCount=//p' '$dir/download.out'); m=\$(sed -n 's/^Form1.Memo1.Lines.Count=//p' '$dir/download.out'); [ \"\$c\" -gt 50 ] && [ \"\$c\" -lt 3000 ] && [ \"\$m\" = \$((c + 2)) ] && grep -q \"message: データ取得が途中で途切れました (\$c件): ロガーとの接続が切れました\" '$dir/download.out'"
  # Monitoring, a request left open.
  unplug_phase monitor n 500 "$bin/dorv-script" \
    "until Form1.Timer1.Interval == 1000 15000
wait 1000
click Form1.Button10" "$paced"
  expect monitor "monitoring is switched off" has monitor.out "Form1.Memo1.Lines.Count="
  # The 5 ms burst.
  unplug_phase burst x 1500 "$bin/dorv-script" \
    "until Form1.Timer1.Interval == 1000 15000
wait 1000
answer 10
click Form1.Button40" "$paced"
  expect burst "the rows that came are kept as a burst document" \
    has burst.out "message: 5msデータが途中で途切れました ("
  # A firmware update (a program with a release image), mid-hand-over.
  unplug_phase firmware e 3000 "$fw" \
    "until Form1.Timer1.Interval == 1000 15000
wait 1000
answer ok
click Form1.Button39" "$paced"
  expect firmware "the update says where it broke off" \
    has firmware.out "message: ファームウェア更新が中断されました ("
  # The command line: a download cut off fails at once and leaves no file.
  local com
  com=$(com_of DORV0001)
  say "arm l1 $cur D 1500"
  run cli 120 "$bin/dorv" download --port "$com" -o "$dir/cli.csv"
  local rc=$?
  expect cli "dorv download fails, saying the logger was disconnected from $com" \
    bash -c "[ $rc = 1 ] && grep -q 'the logger was disconnected from $com (/dev/ttyUSB' '$dir/cli.err' && grep -q 'ロガーとの接続が切れました ($com, /dev/ttyUSB' '$dir/cli.err'"
  expect cli "no file is left under the final name" test ! -e "$dir/cli.csv"
}

# ---- hub: three loggers on one hub ----
group_hub() {
  wait_for "three loggers" 40 bash -c "[ \$(ls /sys/bus/usb-serial/devices | wc -l) = 3 ]"
  mkdir -p "$dir/all" "$dir/cut"
  run all 180 "$bin/dorv" download --all -o "$dir/all"
  local f good=0
  for f in "$dir"/all/*.csv; do cmp -s "$f" "$dir/reference.csv" && good=$((good + 1)); done
  expect all "dorv download --all gives three complete files" test "$good" = 3
  local com3
  com3=$(com_of DORV0013)
  say "arm h3 h3 D 2000"
  run cut 180 "$bin/dorv" download --all -o "$dir/cut"
  local rc=$?
  good=0
  for f in "$dir"/cut/DORV0011-*.csv "$dir"/cut/DORV0012-*.csv; do
    cmp -s "$f" "$dir/reference.csv" && good=$((good + 1))
  done
  expect cut "one unplugged mid-way: the other two are complete" test "$good" = 2
  # Nothing of the loggers' answers went back to them (a port closed with a
  # serial device's default echo would send the end of an answer back).
  expect echo "the loggers received commands only, never their own answers back" \
    bash -c "! grep -q '@' '$dir'/h[123].transcript"
  expect cut "and the unplugged one ($com3) fails, named, with no file" \
    bash -c "[ $rc = 1 ] && grep -q 'the logger was disconnected from $com3' '$dir/cut.err' && ! ls '$dir'/cut/DORV0013-* >/dev/null 2>&1"
}

# ---- udev: the logger's device rule, for real ----
group_udev() {
  wait_for "DORV0021" 30 present DORV0021
  mkdir -p /etc/udev/rules.d
  cp "$src/dist/linux/70-dorv-logger.rules" /etc/udev/rules.d/
  /lib/systemd/systemd-udevd --daemon >"$dir/udevd.log" 2>&1
  udevadm trigger --action=add --subsystem-match=usb-serial --subsystem-match=tty
  udevadm settle --timeout=30
  local t
  t=$(tty_of DORV0021)
  wait_for "/dev/dorv-DORV0021" 20 test -e /dev/dorv-DORV0021
  expect rule "/dev/dorv-DORV0021 leads to /dev/$t" test "$(readlink -f /dev/dorv-DORV0021)" = "/dev/$t"
  expect rule "the node is group dialout, mode 0660" test "$(stat -c '%G %a' "/dev/$t")" = "dialout 660"
  expect rule "the latency timer reads 1 ms" \
    test "$(cat "/sys/bus/usb-serial/devices/$t/latency_timer")" = 1
  # Two users: one in dialout, one outside.
  local dialout com
  dialout=$(getent group dialout | cut -d: -f3)
  com=$(com_of DORV0021)
  rm -rf /tmp/u4242
  mkdir -m 700 -p /tmp/u4242 && chown 4242:4242 /tmp/u4242
  local user=(setpriv --reuid 4242 --regid 4242 --inh-caps=-all)
  local home=(env HOME=/tmp/u4242 DORV_RUNTIME_DIR=/tmp/u4242)
  run member 90 "${user[@]}" --groups "$dialout" "${home[@]}" \
    "$bin/dorv" info --port /dev/dorv-DORV0021
  expect member "a user in dialout reads the logger through /dev/dorv-DORV0021" \
    has member.out "serial: DORV0021"
  run outsider 90 "${user[@]}" --groups 4242 "${home[@]}" "$bin/dorv" info --port "$com"
  expect outsider "a user outside dialout is told why, and the remedy" \
    bash -c "grep -q 'このデバイスを使う権限がありません' '$dir/outsider.err' && grep -q 'dialout' '$dir/outsider.err'"
  # The bench: a paced download over USB against its wire time.
  run bench 200 "$bin/dorv-bench-data" --usb 5000
  if grep -q '^usb_download_ratio=' "$dir/bench.out"; then
    say "note $(grep '^usb download' "$dir/bench.out")"
    say "note $(grep '^usb_download_ratio=' "$dir/bench.out")"
    ok "bench: a paced download over USB"
  else
    fail "bench: no figure (see $dir/bench.*)"
  fi
}

mkdir -p "$dir"
if declare -F "group_$group" >/dev/null; then
  "group_$group"
else
  fail "no such group: $group"
fi
finish
