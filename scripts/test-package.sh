#!/usr/bin/env bash
# Makes the Debian package and checks it as a clinic would meet it:
#  - lintian finds no error in it; its metainfo and menu entry are valid;
#  - its programs hold none of the test switches (KELVRA_AUTOANSWER, KELVRA_SITE, KELVRA_UPDATE_KEY);
#  - installed with apt-get into a fresh minimal Debian 12 (debootstrap), `kelvra` started by a normal user
#    under a virtual display, with the test switches set, shows its main window (seen on the display: the
#    program says nothing) and makes the user's clinic folder (databases, skins, Back/) in
#    ~/.local/share/Kelvra; two users of one group share a KELVRA_HOME folder;
#  - /etc/kelvra/Kelvra.ini is a conffile: the administrator's edit survives an upgrade and a removal;
#  - a newer package installed over it, and removing and purging it, leave the clinic folders as they were.
# The fresh Debian needs root (debootstrap, chroot, mounting /proc); without root that part is skipped,
# saying so. The base system is made once and kept in $KELVRA_DEBIAN_CACHE (default /tmp/kelvra-debian),
# with the downloaded packages, so later runs take a minute or two.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "$(id -u)" -eq 0 ] || { command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; }; then
  "$root/scripts/setup.sh" --tests
fi
missing=()
for tool in cpack dpkg-shlibdeps file lintian appstreamcli desktop-file-validate; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIP package test: missing ${missing[*]}; install them with: sudo ./scripts/setup.sh --tests"
  exit 0
fi

deb=$("$root/scripts/package.sh" | tail -n 1)
echo "package: $deb"
lint=0
lintian --fail-on error "$deb" >"$root/dist/lintian.txt" 2>&1 || lint=$?
grep -v "running with root privileges" "$root/dist/lintian.txt" || true
[ $lint -eq 0 ] || { echo "FAIL: lintian reports errors"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/files"
appstreamcli validate --no-net "$work"/files/usr/share/metainfo/*.metainfo.xml
desktop-file-validate "$work"/files/usr/share/applications/*.desktop
echo "lintian, metainfo and menu entry: ok"
# A program built with the test seams names their variables; a clinic's never does.
for f in "$work"/files/usr/lib/kelvra/*; do
  if grep -q -a -e KELVRA_AUTOANSWER -e KELVRA_SITE -e KELVRA_UPDATE_KEY "$f"; then
    echo "FAIL: $(basename "$f") of the package reads a test switch"; exit 1
  fi
done
echo "no test switch in the packaged programs: ok"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP installing the package into a fresh Debian 12: that needs root (sudo ./scripts/test-package.sh)"
  exit 0
fi

# The same package under a newer version, for the upgrade.
dpkg-deb -R "$deb" "$work/newer"
version=$(dpkg-deb -f "$deb" Version)
sed -i "s/^Version: .*/Version: $version.1/" "$work/newer/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/newer" "$work/kelvra_newer_amd64.deb" >/dev/null

cache=${KELVRA_DEBIAN_CACHE:-/tmp/kelvra-debian}
base=$cache/base fresh=$cache/root
mkdir -p "$cache/archives/partial"
if [ ! -f "$base/.ok" ]; then
  rm -rf "$base"
  echo "making a minimal Debian 12 in $base (about a minute, once)"
  debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian >"$cache/debootstrap.log" 2>&1 \
    || { echo "FAIL: debootstrap failed, see $cache/debootstrap.log"; exit 1; }
  if cp /etc/apt/sources.list.d/*.sources "$base/etc/apt/sources.list.d/" 2>/dev/null; then
    rm -f "$base/etc/apt/sources.list"
  fi
  touch "$base/.ok"
fi

unmount() {
  for m in var/cache/apt/archives proc; do
    if mountpoint -q "$fresh/$m"; then umount "$fresh/$m"; fi
  done
}
unmount
# Never delete through a mount into the machine itself.
if [ -n "$(findmnt -R "$fresh" -n 2>/dev/null)" ]; then
  echo "FAIL: $fresh still has mounts; not touching it"
  exit 1
fi
rm -rf "$fresh"
cp -a "$base" "$fresh"
trap 'unmount; rm -rf "$work"' EXIT
cp /etc/resolv.conf "$fresh/etc/" 2>/dev/null || true
chmod 1777 "$fresh/dev/shm"
mount -t proc proc "$fresh/proc"
mount --bind "$cache/archives" "$fresh/var/cache/apt/archives"
mkdir "$fresh/tmp/newer"
cp "$deb" "$fresh/tmp/"
cp "$work/kelvra_newer_amd64.deb" "$fresh/tmp/newer/"
cat >"$fresh/tmp/start-kelvra" <<'EOF'
#!/bin/sh
# Run under xvfb-run: starts kelvra with the test switches set, as nothing but a test would, and waits (a
# minute at most) until its main window "Kelvra" is on the display; then ends it. The packaged program
# reads none of the switches, so it answers no box and says nothing of its windows.
log=$(mktemp)
KELVRA_AUTOANSWER=1 KELVRA_SITE=http://127.0.0.1:9 KELVRA_UPDATE_KEY=/nowhere.pem kelvra 2>"$log" &
pid=$!
tries=0
until xwininfo -name Kelvra 2>/dev/null | grep -q "Map State: IsViewable"; do
  if ! kill -0 "$pid" 2>/dev/null; then
    cat "$log"; echo "kelvra ended before its main window showed"; exit 1
  fi
  tries=$((tries + 1))
  if [ "$tries" -gt 600 ]; then
    cat "$log"; xwininfo -root -tree; echo "kelvra showed no main window within a minute"; kill "$pid"; exit 1
  fi
  sleep 0.1
done
kill "$pid"
wait "$pid" 2>/dev/null
if grep -q -e "^shown " -e "^message " "$log"; then
  cat "$log"; echo "kelvra obeyed a test switch"; exit 1
fi
echo "kelvra showed its main window"
exit 0
EOF
chmod 755 "$fresh/tmp/start-kelvra"

echo "installing into a fresh Debian 12 (log: $cache/install.log)"
set +e
chroot "$fresh" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
  /bin/bash -euo pipefail -c '
fail() { echo "FAIL: $*"; exit 1; }
as() { user=$1; shift; runuser -u "$user" -- env -i HOME="/home/$user" PATH=/usr/bin:/bin "$@"; }
start() { as "$@" xvfb-run -a /tmp/start-kelvra || fail "kelvra did not start for $1"; }
# The clinic folder, file by file with its contents, to see that nothing touched it.
state() { (cd "$1" && find . -printf "%p %s %m %u\n" | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
check_folder() {
  folder=$1 owner=$2
  for f in DB/DB.mdb DB/DB2.mdb kelvra.adz sample.mdb; do
    [ -f "$folder/$f" ] || fail "$folder/$f was not made"
  done
  [ -d "$folder/Back" ] || fail "$folder/Back was not made"
  shipped=$(cd /usr/lib/kelvra && ls *.skn | sort)
  [ "$(cd "$folder" && ls *.skn | sort)" = "$shipped" ] || fail "the skins were not copied into $folder"
  [ "$(stat -c %U "$folder/DB/DB2.mdb")" = "$owner" ] || fail "$folder/DB/DB2.mdb does not belong to $owner"
  echo "clinic folder $folder: databases, skins and Back/ made"
}

apt-get update -q >/dev/null
apt-get install -y -q --no-install-recommends xvfb xauth x11-utils >/dev/null
cd /tmp
apt-get install -y -q --no-install-recommends ./kelvra_*_amd64.deb || fail "apt-get could not install the package"
[ -x /usr/bin/kelvra ] || fail "no kelvra command"
# The modules Kelvra loads when first asked for (the update check, the export and import, the tablets):
# beside it, and every library they need installed with the package.
for m in kelvra_fetch kelvra_records kelvra_tablets; do
  [ -f /usr/lib/kelvra/lib$m.so ] || fail "the module $m is not beside the program"
  missing=$(ldd -r /usr/lib/kelvra/lib$m.so 2>&1 | grep -e "not found" -e "undefined symbol" || true)
  [ -z "$missing" ] || fail "the module $m does not load: $missing"
done
echo "modules beside the program, their libraries installed"
dpkg-query -W -f="\${Conffiles}\n" kelvra | grep -q "^ /etc/kelvra/Kelvra.ini " \
  || fail "/etc/kelvra/Kelvra.ini is not a conffile of the package"

useradd -m nurse
start nurse
check_folder /home/nurse/.local/share/Kelvra nurse
for f in /usr/lib/kelvra/*; do
  dpkg -S "$f" >/dev/null 2>&1 || fail "$f, not of the package, was written beside the programs"
done

# A folder two users of one group share: what the first makes, the second can write.
groupadd clinic
useradd -m -G clinic frontdesk
useradd -m -G clinic therapist
mkdir /srv/clinic
chgrp clinic /srv/clinic
chmod 2770 /srv/clinic
start frontdesk KELVRA_HOME=/srv/clinic
check_folder /srv/clinic frontdesk
as therapist test -w /srv/clinic/DB/DB2.mdb || fail "the group cannot write the shared databases"
start therapist KELVRA_HOME=/srv/clinic
[ ! -e /home/therapist/.local/share/Kelvra ] || fail "KELVRA_HOME was not used"

before=$(state /home/nurse/.local/share/Kelvra; state /srv/clinic)
echo "; the clinic own line" >>/etc/kelvra/Kelvra.ini
apt-get install -y -q --no-install-recommends ./newer/kelvra_newer_amd64.deb >/dev/null || fail "the upgrade failed"
grep -q "the clinic own line" /etc/kelvra/Kelvra.ini || fail "the upgrade replaced the edited /etc/kelvra/Kelvra.ini"
[ "$(state /home/nurse/.local/share/Kelvra; state /srv/clinic)" = "$before" ] || fail "the upgrade changed a clinic folder"
start nurse
echo "upgrade: clinic folders and the edited Kelvra.ini kept, kelvra starts on them"

before=$(state /home/nurse/.local/share/Kelvra; state /srv/clinic)
apt-get remove -y -q kelvra >/dev/null
[ ! -e /usr/bin/kelvra ] && [ ! -e /usr/lib/kelvra/Kelvra ] || fail "the programs are still there after apt-get remove"
[ "$(state /home/nurse/.local/share/Kelvra; state /srv/clinic)" = "$before" ] || fail "apt-get remove changed a clinic folder"
grep -q "the clinic own line" /etc/kelvra/Kelvra.ini || fail "apt-get remove took the edited /etc/kelvra/Kelvra.ini"
apt-get purge -y -q kelvra >/dev/null
[ "$(state /home/nurse/.local/share/Kelvra; state /srv/clinic)" = "$before" ] || fail "apt-get purge changed a clinic folder"
echo "remove and purge: clinic folders kept"
' >"$cache/install.log" 2>&1
rc=$?
set -e
grep -E "^(FAIL|clinic folder|upgrade|remove|kelvra showed|kelvra obeyed)" "$cache/install.log" || true
if [ $rc -ne 0 ]; then
  echo "FAIL: the package test in the fresh Debian 12 failed (exit $rc); the end of $cache/install.log:"
  tail -n 30 "$cache/install.log"
  exit 1
fi
echo "package test: ok"
