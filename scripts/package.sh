#!/usr/bin/env bash
# Makes the Debian package quellon-editor_<version>_<arch>.deb: installs what is missing, builds
# the editor, its art and the command-line tool for the /usr prefix (Release, with Debian's
# hardening flags) and packs them with CPack's DEB generator, whose Depends dpkg-shlibdeps
# computes. The version is the project() version in CMakeLists.txt. The test script builds,
# tests and packs the same configuration (scripts/debian-build.sh).
#   package.sh [<build folder>]     (default: build-package)
# Prints the package's path as its last line.
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root_dir/build-package}")
bash "$root_dir/scripts/deps.sh" --package
source "$root_dir/scripts/debian-build.sh"
umask 022
debian_configure "$build" -DBUILD_TESTING=OFF
cmake --build "$build" -j "$(nproc)"
debian_pack "$build"
