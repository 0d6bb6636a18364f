#!/usr/bin/env bash
# Installs what Kelvra needs to build and run on Debian 12, with --package what making its package needs
# and with --tests what its tests need; installs only what is missing.
set -euo pipefail
packages=(
  build-essential cmake
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6svg6 libgl-dev
  libsqlite3-dev libjpeg-dev libpq-dev pkgconf
  libssl-dev openssl curl
  libcpp-httplib-dev libqrencode-dev
  libxlsxwriter-dev libreadstat-dev libzip-dev libexpat1-dev
  fonts-farsiweb fonts-noto-core fonts-liberation fonts-dejavu-core
  poppler-utils
  libxcb1-dev
)
# ./scripts/package.sh makes the Debian package: CPack's dependency search needs dpkg-shlibdeps and file.
package=(dpkg-dev file)
# For the tests: readers of the exported files that nobody here wrote (and R's psych, which checks the
# reliable change's alpha); what checks the package (lintian,
# the metainfo, the menu entry) and installs it into a fresh Debian 12 made by debootstrap, where Kelvra
# starts under a virtual display; the window manager of the test of which window keeps the focus when
# logoedit starts; the PostgreSQL server programs, with which the tests start servers of their own; and
# the sqlite3 command, with which the audit trail's tests tamper with a file as someone outside Kelvra would.
tests=(python3 python3-openpyxl python3-xlsxwriter pspp r-cran-haven r-cran-readxl r-cran-psych libreoffice-calc-nogui lintian appstream desktop-file-utils debootstrap xvfb xauth
  openbox postgresql-15 postgresql-client-15 sqlite3)
# A real browser and its driver for the tablet page's tests, and a QR reader for the session window's code.
tests+=(chromium chromium-driver python3-selenium zbar-tools)
# xdotool, with which bench/start_under_x.py sees the main window appear on the virtual display.
tests+=(xdotool)
for option in "$@"; do
  case $option in
    --package) packages+=("${package[@]}") ;;
    --tests) packages+=("${package[@]}" "${tests[@]}") ;;
    *) echo "usage: $0 [--package] [--tests]" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  run=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  # sudo resets the environment; the front end is passed on the command line.
  run=(sudo -n env DEBIAN_FRONTEND=noninteractive)
else
  echo "Cannot install the missing packages: this needs root or password-less sudo." >&2
  echo "Install them by hand and run this again:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
"${run[@]}" apt-get update -q
# Debian's server package makes a cluster "main" on port 5432 at its first install (and starts it where a
# service manager runs); the tests use servers of their own, so none is made when the package comes here.
if [[ " ${missing[*]} " == *" postgresql-15 "* ]] &&
  ! dpkg-query -W -f='${Status}' postgresql-common 2>/dev/null | grep -q "install ok installed"; then
  "${run[@]}" apt-get install -y -q --no-install-recommends postgresql-common
  "${run[@]}" pg_conftool /etc/postgresql-common/createcluster.conf set create_main_cluster off
fi
"${run[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
