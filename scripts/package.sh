#!/usr/bin/env bash
# Makes the Debian package quellon-editor_<version>_<arch>.deb: installs what is missing, builds
# the editor, its art and the command-line tool for the /usr prefix (Release, with Debian's
# hardening flags) and packs them with CPack's DEB generator, whose Depends dpkg-shlibdeps
# computes. The version is the project() version in CMakeLists.txt.
#   package.sh [<build folder>]     (default: build-package)
# Prints the package's path as its last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-package}")
bash "$root/scripts/deps.sh" --package
# The folders that installing makes on the way take the umask: Debian's are rwxr-xr-x, as
# dpkg-buildpackage's umask makes them.
umask 022

# The package's files carry the date of the newest changelog entry, not the day of the build.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$root/packaging/changelog" \
  -STimestamp)}
export SOURCE_DATE_EPOCH
# dpkg-buildflags maps the source folder away from the debugging information relative to the
# current folder, and hardening=+all adds immediate binding to the read-only relocations.
cd "$root"
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)"
cmake --build "$build" -j "$(nproc)"

rm -f "$build"/quellon-editor_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/quellon-editor_*.deb)
echo "$deb"
