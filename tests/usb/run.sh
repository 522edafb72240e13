#!/usr/bin/env bash
# The USB tests: the utility against the kernel's own FTDI USB-serial driver,
# in a virtual machine whose USB bus carries emulated FTDI converters with
# simulated loggers on their other ends.
#   tests/usb/run.sh BUILD RELEASE_BUILD KIT OUT [GROUP...]
# BUILD holds the programs under test, RELEASE_BUILD a dorv-script built with
# a release firmware image, KIT the guest kit of tests/usb/kit.sh; OUT is
# made anew for the run's files. Each group boots one guest (tests/usb/guest.sh
# runs its scenarios there) with the loggers of its own plugged in; the guest
# asks this script on its console to unplug and plug converters, which it
# does through the QEMU monitor. Every wait has a limit; what was waited for
# is said when it passes. Exit status 0 when every scenario passed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 4 ] || {
  echo "usage: tests/usb/run.sh BUILD RELEASE_BUILD KIT OUT [GROUP...]" >&2
  exit 2
}
abs() { (cd "$1" && pwd); }
build=$(abs "$1")
release=$(abs "$2")
kit=$(abs "$3")
mkdir -p "$4"
out=$(abs "$4")
shift 4
groups=("$@")
((${#groups[@]})) || groups=(basic unplug hub udev)

# Each group's loggers at boot: ID SERIAL [simulator arguments...], one a line.
# The download reference of a group is made over a pseudo-terminal from a
# logger with the same arguments as its first one.
loggers_of() {
  case $1 in
    basic)
      echo "l1 DORV0001 --records 1000 --seed 5"
      echo "c1 FTDI0001 --identity ftdi --records 200"
      ;;
    # The first phase's logger answers the wake-up without its prompt.
    unplug) echo "l1 DORV0001 --records 3000 --seed 9 --pace-baud 115200 --fault no-prompt=m" ;;
    hub)
      echo "h1 DORV0011 --records 2000 --seed 7 --pace-baud 115200"
      echo "h2 DORV0012 --records 2000 --seed 7 --pace-baud 115200"
      echo "h3 DORV0013 --records 2000 --seed 7 --pace-baud 115200"
      ;;
    udev) echo "u1 DORV0021 --records 5000 --pace-baud 115200" ;;
    *) return 1 ;;
  esac
}
# The longest a group may take, in seconds.
limit_of() {
  case $1 in
    unplug) echo 420 ;;
    *) echo 300 ;;
  esac
}

export DORV_RUNTIME_DIR=$out/host-runtime
mkdir -p "$DORV_RUNTIME_DIR"
chmod 700 "$DORV_RUNTIME_DIR"
com=40
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && kill -CONT "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

# Starts a simulated logger: start_logger DIR NAME SERIAL ARGS...; sets pty to
# the path of its pseudo-terminal, com to its port number and sim to its
# process. Its transcript is DIR/NAME.transcript.
start_logger() {
  local dir=$1 name=$2 serial=$3 line fifo
  shift 3
  com=$((com + 1))
  fifo=$dir/$name.ready
  rm -f "$fifo"
  mkfifo "$fifo"
  "$build/bin/dorv-logger-sim" --com "$com" --serial "$serial" --transcript "$dir/$name.transcript" \
    "$@" >"$fifo" 2>"$dir/$name.log" &
  pids+=($!)
  if ! read -r -t 10 line <"$fifo"; then
    echo "usb: the simulated logger $name did not start within 10 s" >&2
    return 1
  fi
  rm -f "$fifo"
  pty=${line#* }
  sim=${pids[-1]}
}

status=0
total_ok=0
total_failed=0
for group in "${groups[@]}"; do
  dir=$out/$group
  rm -rf "$dir"
  mkdir -p "$dir"
  loggers_of "$group" >/dev/null || {
    echo "usb: no group $group" >&2
    exit 2
  }
  mapfile -t boot < <(loggers_of "$group")
  if [ "$group" = basic ] || [ "$group" = hub ]; then
    # The download reference over a pseudo-terminal: the same logger.
    read -r _ refserial refargs <<<"${boot[0]}"
    # shellcheck disable=SC2086
    start_logger "$dir" reference "$refserial" $refargs || exit 1
    if ! timeout 120 "$build/bin/dorv" download --port "COM$com" -o "$dir/reference.csv" \
      >"$dir/reference.out" 2>&1; then
      echo "usb: $group: the reference download over $pty failed:" >&2
      cat "$dir/reference.out" >&2
      exit 1
    fi
    kill "${pids[-1]}" 2>/dev/null
  fi

  devices=()
  declare -A simof=()  # the simulated logger behind each converter
  n=0
  for converter in "${boot[@]}"; do
    read -r id serial args <<<"$converter"
    # shellcheck disable=SC2086
    start_logger "$dir" "$id" "$serial" $args || exit 1
    simof[$id]=$sim
    if [ "$group" = hub ]; then port="bus=xhci.0,port=1.$((n + 1))"; else port="bus=xhci.0"; fi
    devices+=(-chardev "serial,id=c$n,path=$pty" -device "usb-serial,id=$id,chardev=c$n,serial=$serial,$port")
    n=$((n + 1))
  done
  hub=()
  [ "$group" = hub ] && hub=(-device usb-hub,id=hub,bus=xhci.0,port=1)

  rm -f "$dir/mon.in" "$dir/mon.out"
  mkfifo "$dir/mon.in" "$dir/mon.out"
  cat "$dir/mon.out" >"$dir/monitor.log" &
  pids+=($!)
  monitor() { printf '%s\n' "$*" >"$dir/mon.in"; }
  # Unplugs converter ID. Its logger is stopped a moment before: QEMU 7.2
  # can crash when a usb-serial device goes while its character device is
  # passing data. The logger stays stopped (a fresh one is plugged in).
  unplug() {
    kill -STOP "${simof[$1]}" 2>/dev/null
    sleep 0.05
    monitor "device_del $1"
  }
  # Unplugs ID once its logger NAME has received the command CMD (a line of
  # its transcript), DELAY milliseconds later; within 60 s, or not at all.
  arm() {
    local id=$1 transcript=$dir/$2.transcript cmd=$3 delay=$4
    (
      for _ in $(seq 1200); do
        if grep -qxF -- "$cmd" "$transcript" 2>/dev/null; then
          sleep "$(awk -v ms="$delay" 'BEGIN { print ms / 1000 }')"
          unplug "$id"
          exit 0
        fi
        sleep 0.05
      done
      echo "usb: $group: $2 never received $cmd; $id stays plugged in"
    ) &
    pids+=($!)
  }

  # The guest's memory holds the overlay's upper layer; two processors let
  # the utility's threads and the guest's own work run side by side.
  start=$(date +%s)
  coproc QEMU {
    exec qemu-system-x86_64 -accel tcg -m 1536 -smp 2 -nodefaults -no-user-config \
      -display none -no-reboot -serial stdio \
      -kernel "$kit/vmlinuz" -initrd "$kit/initramfs.gz" \
      -append "console=ttyS0 loglevel=1 panic=-1 dorv.run=$here/guest.sh dorv.group=$group dorv.out=$out dorv.build=$build dorv.release=$release" \
      -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
      -virtfs "local,path=$out,mount_tag=out,security_model=none,multidevs=remap" \
      -chardev "pipe,id=mon,path=$dir/mon" -mon chardev=mon,mode=readline \
      -device qemu-xhci,id=xhci "${hub[@]}" "${devices[@]}" 2>&1
  }
  qpid=$QEMU_PID
  pids+=("$qpid")
  deadline=$((start + $(limit_of "$group")))
  ended=0
  last=""
  plugs=0
  while :; do
    left=$((deadline - $(date +%s)))
    if ((left <= 0)); then
      echo "usb: $group: the guest did not finish within $(limit_of "$group") s; its last line: $last"
      break
    fi
    if ! IFS= read -r -t "$left" line <&"${QEMU[0]}"; then
      ((left <= 1)) && continue
      wait "$qpid"
      echo "usb: $group: the guest's console ended (QEMU's status $?) before its scenarios did; its last line: $last"
      break
    fi
    line=${line%$'\r'}
    printf '%s\n' "$line" >>"$dir/console.log"
    case $line in
      "@@unplug "*) unplug "${line#@@unplug }" ;;
      "@@arm "*)
        # shellcheck disable=SC2086
        arm ${line#@@arm }
        ;;
      "@@plug "*)
        # @@plug ID SERIAL NAME [simulator arguments]: a new logger (a fresh
        # simulated one, transcript NAME.transcript) on a new converter.
        read -r _ id serial name args <<<"$line"
        # shellcheck disable=SC2086
        if start_logger "$dir" "$name" "$serial" $args; then
          simof[$id]=$sim
          plugs=$((plugs + 1))
          monitor "chardev-add serial,id=p$plugs,path=$pty"
          monitor "device_add usb-serial,id=$id,chardev=p$plugs,serial=$serial,bus=xhci.0"
        fi
        ;;
      "@@ok "*)
        echo "usb: ok   ${line#@@ok }"
        total_ok=$((total_ok + 1))
        ;;
      "@@fail "*)
        echo "usb: FAIL ${line#@@fail }"
        total_failed=$((total_failed + 1))
        status=1
        ;;
      "@@note "*) echo "usb:      ${line#@@note }" ;;
      "@@end"*)
        ended=1
        break
        ;;
      "@@"*) echo "usb: $group: $line" ;;
    esac
    last=$line
  done
  ((ended)) || {
    status=1
    total_failed=$((total_failed + 1))
  }
  kill "$qpid" 2>/dev/null
  wait "$qpid" 2>/dev/null
  cleanup
  pids=()
  echo "usb: $group: $(($(date +%s) - start)) s"
done
echo "usb: $total_ok passed, $total_failed failed"
exit $status
