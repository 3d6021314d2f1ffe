# A bundle has what a ticket needs and no secrets, whatever fails.
normalise() { sed -E 's/: [0-9]+ pieces/: N pieces/'; }

# The lines of a member of the archive.
member() { tar -xOzf "$work/ticket.tar.gz" "zor-bundle/$1"; }

etc=$ZOR_ROOT/etc/zor
mkdir -p "$etc/access.d" "$etc/tunnel" "$etc/bridge"
cat >"$etc/msgsvr.conf" <<'END'
# lamp is 00:1b:2C:33:44:55 at 192.168.77.9 and fe80::21b:2cff:fe33:4455
report.lamp = 30
END
cat >"$etc/zorbridge.conf" <<'END'
broker = mqtts://me:hunter2@broker.example
password_file = /etc/zor/bridge/login
api_token = hunter2 hunter2
certificate = /etc/zor/bridge/certificate.pem
END
echo hunter2 >"$etc/bridge/login"
echo hunter2 >"$etc/tunnel/key.pem"
printf '%s\n' '-----BEGIN CERTIFICATE-----' '-----BEGIN PRIVATE KEY-----' hunter2 >"$etc/bridge/certificate.pem"
printf 'hunter2\0' >"$etc/bridge/state"
printf '%s\n' 'deny = any own evil' 'allow = any all' >"$etc/access.d/50.conf"
mkdir -p "$ZOR_ROOT/online/log"
{
  seq -f 'old line %.0f' 20000
  echo 'the last line of lamp, {"password":"hunter2","port":1}'
} >"$ZOR_ROOT/online/log/mlog.log"

ln -s "$etc/bridge/login" "$ZOR_ROOT/online/log/webapp.log"
mkdir -p "$ZOR_ROOT/saved"
saved=$(dirname "$case_file")/../../../fuzz/corpus/recorder_fuzz/three
echo 'recorder_file = /saved/bus' >>"$etc/msgsvr.conf"
cp "$saved" "$ZOR_ROOT/saved/bus.1"
head -c 10 "$saved" >"$ZOR_ROOT/saved/bus.3"

start msgsvr
peer lamp idle
spawn evil "$build/tests/zorctl/peer" idle evil
await grep -q 'own evil refused' "$ZOR_ROOT/msgsvr.err" "$ZOR_ROOT/msgsvr.out"
run bundle "$work/ticket.tar.gz" --limit 1000000 | sed -n 1,2p
stat -c 'mode %a' "$work/ticket.tar.gz"
for name in MANIFEST versions.txt list.txt list.json why.txt access-refused-msgsvr.txt settings.txt metrics.prom kernel.txt \
  processes.txt mlog.txt; do
  [ -n "$(member "$name")" ] || echo "no $name"
done
member settings.txt | sed "s|$ZOR_ROOT||"
member access-refused-msgsvr.txt | grep -c 'own evil'
member why.txt | sed -n 1,2p
member mlog.txt | tail -n 1
member MANIFEST | grep -E '^(log.txt|config-store.txt|trace-lines.txt|values)'
member MANIFEST | grep -E '^recorder' | sed -E 's/[0-9]+ (bytes|messages)/N \1/g; s/from .* to .*/from T to T/'
member recorder-crash-1.pcapng | grep -ao 'lease of [*.]*'
tar -xzf "$work/ticket.tar.gz" -C "$work"
grep -rl -e hunter2 -e 192.168.77.9 -e '1b:2C' "$work/zor-bundle" || true

# Within a limit the end of a log is left; without a server all else is there.
run bundle "$work/ticket.tar.gz" --limit 65536 | sed -n 1,2p
[ "$(tar -xOzf "$work/ticket.tar.gz" | wc -c)" -le 65536 ] && echo 'not too large'
# One that is interrupted leaves nothing, while a server hangs too.
kill -STOP "$(running msgsvr)"
mkdir "$work/interrupted"
background interrupted bundle "$work/interrupted/ticket.tar.gz" --timeout 3600
begun() { ls "$work"/interrupted/*/zor-bundle; }
await begun
kill -INT "$(running interrupted)"
await gone interrupted
output interrupted
ls -A "$work/interrupted"
kill -CONT "$(running msgsvr)"
stop msgsvr
run bundle "$work/ticket.tar.gz" --json | sed 's/:[0-9][0-9]*/:N/g'
member MANIFEST | grep '^list.txt'
[ -n "$(member settings.txt)" ] && echo 'settings are there'

# Nothing is left of an archive that cannot be written.
mkdir "$work/full"
(
  ulimit -f 8
  run bundle "$work/full/ticket.tar.gz"
)
ls -A "$work/full"
run bundle "$work/ticket.zip"
run bundle "$work/absent/ticket.tar.gz"
run bundle --limit 1000
