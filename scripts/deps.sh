# Sourced by scripts/run and scripts/test: installs the Debian packages the
# build, the tests and the program need, when any of them is missing.
TARVIX_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev libftdi1-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-liberation2 fonts-dejavu-core
  xvfb xauth
)

tarvix_install_deps() {
  local missing=()
  local pkg
  for pkg in "${TARVIX_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# tarvix_build [FOLDER [CMAKE OPTIONS...]]: configures and builds into FOLDER
# (default build/) below the source tree.
tarvix_build() {
  local folder="$TARVIX_ROOT/${1:-build}"
  shift || true
  cmake -S "$TARVIX_ROOT" -B "$folder" -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build "$folder" -j2
}
