#!/usr/bin/env bash
# Installs the Debian packages that the project needs, only those that are missing.
#   deps.sh                 everything: the build, the tests, the fuzzer, the package and the
#                           checks
#   deps.sh --runtime-only  only what building the editor, its art and the command-line tool
#                           needs (a configure with -DBUILD_TESTING=OFF)
#   deps.sh --package       that and what making the Debian package needs (scripts/package.sh)
set -euo pipefail

# The editor needs wxWidgets and SDL 2 (for the per-user data folder only); the command-line
# tool quellon-grid needs CLI11, nlohmann-json, expat (Tiled's XML maps), cairo and libpng
# (found with pkg-config); its benchmark script needs hyperfine, and its tests git (diff's
# textconv), bash's completion and pre-commit (the hook), chromium (the gallery page), the MIME
# tools as file managers and scripts ask them (GIO's gio, and xdg-mime, which without a desktop
# asks mimetype from libfile-mimeinfo-perl), the Xfce thumbnail service tumbler, asked over a
# private D-Bus session (dbus-run-session, dbus-monitor, gdbus), and Tiled (tiled, tmxrasterizer)
# for the maps convert writes and the Tiled extension; GNU patch applies fmt --diff's output, and
# zsh loads the generated zsh completion; the Tiled window test reads Tiled's dialogs through
# the accessibility bus (python3-gi, gir1.2-atspi-2.0, at-spi2-core). The fuzzers' reports are
# symbolized by llvm-14's llvm-symbolizer-14, which clang's sanitizer runtime runs.
runtime=(g++ make cmake ninja-build pkg-config libwxgtk3.2-dev libsdl2-dev librsvg2-common
  libcli11-dev nlohmann-json3-dev libexpat1-dev libcairo2-dev libpng-dev)
testing=(libgtest-dev libbenchmark-dev xvfb xauth xdotool imagemagick x11-utils clang
  libclang-rt-14-dev llvm-14 clang-format python3 desktop-file-utils hyperfine git libx11-dev
  bash-completion pre-commit chromium shared-mime-info xdg-utils libfile-mimeinfo-perl
  libglib2.0-bin dbus-daemon dbus-bin tumbler tiled patch zsh python3-gi gir1.2-atspi-2.0
  at-spi2-core)
# The reports forges read: JUnit XML parsed by junitparser, SARIF checked against its schema by
# jsonschema (and by Microsoft's validator, from npm, below).
testing+=(python3-junitparser python3-jsonschema)
# fmt's crash test kills it at each system call with strace's fault injection.
testing+=(strace)
# Manual pages, computed Depends (dpkg-shlibdeps, which CPack finds ELF files for with file).
package=(scdoc dpkg-dev file)
# The package's checks (desktop-file-validate is in desktop-file-utils above) and its install
# test (xclip reads the editor's log window).
package_checks=(lintian appstream man-db xclip)
packages=("${runtime[@]}" "${testing[@]}" "${package[@]}" "${package_checks[@]}")
case "${1:-}" in
  --runtime-only) packages=("${runtime[@]}") ;;
  --package) packages=("${runtime[@]}" "${package[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Microsoft's SARIF validator is in no Debian package: npm installs it (Debian's npm when there
# is no npm on the PATH) below build-tools/ of the checkout, ignored by git as the build folders
# are, where the tests look for it; its version (which it prints on standard error) tells that
# it is there. Only for the whole set.
sarif_validator_version=5.7.0
sarif_validator_dir="$(cd "$(dirname "$0")/.." && pwd)/build-tools/sarif-multitool"
sarif_validator="$sarif_validator_dir/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool"
if [ -z "${1:-}" ] && ! command -v npm >/dev/null; then missing+=(npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

if [ -z "${1:-}" ] && [[ $("$sarif_validator" --version 2>&1 || true) != \
  "SARIF Multitool $sarif_validator_version+"* ]]; then
  echo "Installing: @microsoft/sarif-multitool@$sarif_validator_version (npm)"
  mkdir -p "$sarif_validator_dir"
  npm install --prefix "$sarif_validator_dir" --no-audit --no-fund --loglevel=error \
    "@microsoft/sarif-multitool@$sarif_validator_version"
  # npm may skip the package's install script, which makes the program executable.
  chmod u+x "$sarif_validator"
fi
