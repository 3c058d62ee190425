# Shared by the scripts: the source folder, package checks, one configured build.

QV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# ensure_packages pkg...: installs the Debian packages that are missing (as root),
# or says which command installs them and fails.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
}

# configure_and_build <tree> [cmake options...]: a Ninja build under build/<tree>.
configure_and_build() {
  local tree=$1
  shift
  cmake -S "$QV_ROOT" -B "$QV_ROOT/build/$tree" -G Ninja "$@" >/dev/null
  cmake --build "$QV_ROOT/build/$tree" -j "$(nproc)"
}
