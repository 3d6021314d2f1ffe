# Played gateways at a real broker, see ../gateways.cpp.
normalise() {
  sed -E "s/127.0.0.1:[0-9]+/BROKER/g; s/[0-9]+(\.[0-9])? (s|min)\b/AGE/g; s/  +/  /g; s/\"status_age_ms\":[0-9]+/\"status_age_ms\":N/
    s/\"time\":\"[^\"]*Z\"/\"time\":\"T\"/"
}
unset ZOR_FLEET
export HOME=$work

broker() { # LINE...: of its configuration; on a free port
  pids[broker]=
  while [ -z "${pids[broker]}" ] || gone broker; do
    port=$((RANDOM % 12000 + 20000))
    printf '%s\n' "listener $port 127.0.0.1" "$@" >"$work/broker.conf"
    [ "$(id -u)" -ne 0 ] || echo 'user root' >>"$work/broker.conf"
    : >"$ZOR_ROOT/broker.out" # what an earlier one has said does not count
    /usr/sbin/mosquitto -c "$work/broker.conf" >"$ZOR_ROOT/broker.out" 2>&1 &
    pids[broker]=$!
    disown $!
    await eval 'grep -q " running$" "$ZOR_ROOT/broker.out" || gone broker'
  done
  fleet=mqtt://127.0.0.1:$port
}
retain() { # TOPIC: standard input
  mosquitto_pub -V 5 -p "$port" -q 1 -r -t "zor/$1" -s
}
presence() { # GATEWAY ONLINE REASON
  retain "$1/presence" <<<"{\"schema\":1,\"gateway\":\"$1\",\"online\":$2,\"reason\":\"$3\",\"since\":\"2026-01-02T03:04:05.678Z\",\"version\":\"0.9.0\"}"
}
now=$(date -u -d '+1 hour' +%Y-%m-%dT%H:%M:%S.000Z) # so that no status gets old, however long this takes
status() { # GATEWAY UNWELL WAITING-MS
  retain "$1/status" <<<"{\"schema\":1,\"gateway\":\"$1\",\"time\":\"$now\",\"version\":\"1.0.0\",\"uptime_s\":60,\"unwell\":[$2],
    \"queue\":{\"records\":12,\"bytes\":930,\"limit_bytes\":1000,\"oldest\":\"$now\",\"given_up\":3,\"written_today_bytes\":5,\"daily_bytes\":10},
    \"line\":{\"broker\":\"b1:8883\",\"since\":\"$now\",\"connects\":2,\"failures\":1},
    \"bus\":{\"server\":{\"name\":\"msgsvr\",\"in\":5,\"out\":6,\"dropped\":1,\"uptime_ms\":61000},\"daemons\":[
      {\"name\":\"asker\",\"pid\":7,\"uid\":1000,\"local\":true,\"since\":1700000000,\"in\":2,\"out\":1,\"dropped\":0,
       \"waiting\":{\"bytes\":0,\"messages\":0},\"pending\":[{\"to\":\"still\",\"type\":16481,\"sequence\":1,\"age_ms\":$3,\"latest\":true}]},
      {\"name\":\"still\",\"pid\":8,\"uid\":1000,\"local\":true,\"since\":1700000000,\"in\":0,\"out\":3,\"dropped\":0,
       \"waiting\":{\"bytes\":60,\"messages\":1,\"oldest_ms\":$3},\"pending\":[]}]}}"
}

# No broker, and what is no URL.
run gateways
run gateways --fleet mqtt://127.0.0.1:1
for url in http://host mqtt://user:secret@host mqtt:///zor mqtt://host:0 'mqtt://host/a#' 'mqtt://[::1'; do run list --fleet "$url"; done
run --fleet mqtt://127.0.0.1:1 exit web
ZOR_FLEET=mqtt://127.0.0.1:1 run send 0x4001 web
broker 'allow_anonymous false'
run gateways --fleet "$fleet"
stop broker

broker 'allow_anonymous true' 'set_tcp_nodelay true'
export ZOR_FLEET=$fleet
spawn gateways "$build/tests/zorctl/gateways" "$port" 200 mute twin tardy liar rude loud zeal
await grep -q ready "$ZOR_ROOT/gateways.out"
status gw0001 '' 3000
status gw0002 '"queue: 93 % full"' 0
presence lost false lost
presence stopped false stopped

# Messages that no bridge sends.
presence html true ''
retain html/status <<<'{"unwell":["<b>bold</b>","\u001b[31mred",7],"queue":"none","line":{"broker":["b"]},"time":7,"bus":{"server":[],"daemons":[{"name":{},"waiting":7},7]}}'
retain types/presence <<<'{"online":"yes"}'
presence noise true ''
head -c 1048576 /dev/urandom | retain noise/status
printf '{"unwell":["\377\376"]}' | retain 'bytes/status'

run gateways --gateway gw0001 --gateway gw0002 --gateway lost
run --fleet "$fleet" --gateway 'l*' gateways
run gateways --unwell --gateway html --gateway types --gateway noise --gateway bytes --gateway stopped --gateway gw0002
run gateways --gateway html --json
retain bare/status <<<"{\"time\":\"$now\"}" # of a gateway that has removed its presence
presence seldom true ''
hour=$(date -u -d '-1 hour' +%Y-%m-%dT%H:%M:%S.000Z)
retain seldom/status <<<"{\"time\":\"$hour\",\"every_s\":7200}"
presence often true ''
retain often/status <<<"{\"time\":\"$hour\",\"every_s\":60}"
presence '%1B%5B2J' true ''
presence '%FE' true ''
presence '%FF' true ''
run gateways --unwell --gateway seldom --gateway often
run gateways --offline
run gateways --version 0.9.0
run gateways --gateway nobody --online
run gateways --gateway nobody

run list --gateway 'gw????' --gateway html | tail -n 7
run list --gateway gw0001 --json
run list --gateway lost
run why asker --gateway gw0001
run why asker --gateway gw0001 --gateway html --gateway nobody
run why --all --gateway gw0002 --gateway noise --json
zorctl metrics --gateway gw0001 --gateway html --gateway lost --gateway bare --gateway $'\e[2J' --gateway $'\xfe' \
  --gateway $'\xff' >"$work/metrics"
grep -e ^zor_gateway_online -e 'queue_records{' -e still "$work/metrics"
report /usr/bin/python3 "$source/tests/zorctl/check_metrics.py" "$work/metrics"

# Requests: to one gateway as on it, to many with a sum.
run call GET_PROCESS_NUM cms daemon=web --gateway gw0003
run call 0x4001 cms --text hello --data 7 --gateway gw0003 --json
run call trace bridge daemon=cms 'levels={"msg":"debug"}' --gateway gw0003
run call 0x4001 --gateway gw0003
run call status bridge $'of=\xff' --gateway gw0003
run call 0x4001 cms --gateway rude
run call 0x4001 cms --gateway mute --timeout 0.3
run call 0x4001 cms --gateway '????' --gateway tardy --gateway lost --gateway 'gw000*' --timeout 5
run call 0x4001 cms --gateway mute --gateway lost --timeout 0.3 --json
run call 0x4001 cms --gateway tardy --gateway zeal --parallel 1 --timeout 3
run log --count 1 --level warning --gateway gw0003
run log --type system --gateway gw0003 --gateway gw0004 --json
echo "with a limit:"
zorctl call 0x4001 four --gateway 'gw*' --parallel 4 --timeout 60 | cut -d ' ' -f 2- | sort | uniq -c

# Events, with what is missing, what came twice and what was given up.
publish() { mosquitto_pub -V 5 -p "$port" -q 1 -t "zor/gw0001/$1" -m "{\"gateway\":\"gw0001\",\"stream\":\"a\",\"number\":$2,$3}"; }
begin listen -v --limit 3 --timeout 120
await grep -q listening "$work/begun.err"
publish event/lan/link 7 '"module":"lan","event":{"port":1}'
publish log 8 '"level":"warning","type":"system","text":"full"'
publish event/lan/link 7 '"module":"lan","event":{"port":1}'
publish event/lan/link 11 '"module":"lan","event":{"port":2}'
publish gap 12 '"lost":5'
mosquitto_pub -V 5 -p "$port" -t zor/gw0001/event/lan/x -m 'no JSON'
finish

# Gateways that are never quiet do not keep a verb from its end.
flood() { # TOPIC
  [ -z "${pids[flood]:-}" ] || stop flood
  mosquitto_pub -V 5 -p "$port" -l -t "zor/gw0001/$1" < <(yes '{"event":0}') >/dev/null 2>&1 &
  pids[flood]=$!
  disown $!
}
limited() { report timeout -s KILL 60 "${emulator[@]}" "$build/tools/zorctl/zorctl" "$@" >"$work/limited"; tail -n 1 "$work/limited"; }
flood status
limited gateways --gateway gw0001
flood event/lan/x
limited listen --timeout 1
stop flood

stop broker
run gateways
