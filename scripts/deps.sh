# Sourced by scripts/run, scripts/test and scripts/package: installs the
# Debian packages that are missing, and builds.

# What building and running the program needs.
TARVIX_RUN_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev libftdi1-dev libmosquitto-dev
  # a broker certificate's check, with OpenSSL's reason when it fails
  libssl-dev
  # the spectrum (FFTW) and the frame's WAV export (libsndfile)
  libfftw3-dev libsndfile1-dev
  # SVG pictures of the recording viewer (QSvgGenerator)
  qt6-svg-dev
  fonts-liberation2 fonts-dejavu-core
  # Qt's SVG icon engine, for a window icon sharp at any size (without it
  # the program shows its 64-pixel icon)
  libqt6svg6
)
# From Debian 13 on the engine is a package of its own.
if apt-cache show qt6-svg-plugins > /dev/null 2>&1; then
  TARVIX_RUN_PACKAGES+=(qt6-svg-plugins)
fi
# What making and checking the Debian package needs besides: cpack's
# dependency scan (file, dpkg-shlibdeps) and lintian.
TARVIX_PACKAGE_PACKAGES=(
  "${TARVIX_RUN_PACKAGES[@]}"
  dpkg-dev file lintian
)
# What the tests and benchmarks need besides: GoogleTest and Google Benchmark,
# a virtual display with the tools that drive the program on it, the
# validators of the desktop files and man page, what the package check runs
# (cpack's dependency scan), and the MQTT broker and
# clients the publishing tests start (each its own broker, on a free port),
# with openssl for the certificates of its TLS listener; the styles a Debian
# desktop offers (adwaita-qt6, Qt's GTK 3 theme) for the look of the pressed
# buttons; and AT-SPI with its Python bindings and D-Bus (dbus-run-session),
# for what a screen reader sees. (Not dbus-x11: its X11 autolaunch of a
# session bus hangs xdotool's --sync on the virtual display.)
TARVIX_TEST_PACKAGES=(
  "${TARVIX_RUN_PACKAGES[@]}"
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool xclip imagemagick python3
  desktop-file-utils appstream groff-base dpkg-dev file
  mosquitto mosquitto-clients openssl
  adwaita-qt6 qt6-gtk-platformtheme
  dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0
)

# tarvix_install_deps PACKAGE...: installs those of them that are missing.
tarvix_install_deps() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# tarvix_build FOLDER TARGET [CMAKE OPTIONS...]: configures FOLDER below the
# source tree and builds TARGET there ("all" for everything).
tarvix_build() {
  local folder="$TARVIX_ROOT/$1"
  local target="$2"
  shift 2
  cmake -S "$TARVIX_ROOT" -B "$folder" -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build "$folder" -j2 --target "$target"
}
