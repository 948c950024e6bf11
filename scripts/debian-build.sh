# Sourced by package.sh and test.sh: the one configuration the Debian package is made from, so
# that the tested build and the shipped one are the same binaries.
#   debian_configure BUILD [CMAKE_ARGS...]  configures BUILD for the /usr prefix, Release, with
#                                           Debian's build flags, then the extra arguments
#   debian_pack BUILD                       packs BUILD with CPack's DEB generator and prints the
#                                           package's path as its last line
# Needs root_dir (the source folder) set by the caller.

# dpkg-buildflags maps the source folder away from the debugging information relative to the
# current folder, and hardening=+all adds immediate binding to the read-only relocations.
debian_flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }

debian_configure() {
  local build=$1
  shift
  (cd "$root_dir" && cmake -S "$root_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(debian_flags CPPFLAGS) $(debian_flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(debian_flags LDFLAGS)" "$@")
}

debian_pack() {
  local build=$1
  # The folders that installing makes on the way take the umask: Debian's are rwxr-xr-x, as
  # dpkg-buildpackage's umask makes them. The package's files carry the date of the newest
  # changelog entry, not the day of the build.
  (
    umask 022
    SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog \
      -l "$root_dir/packaging/changelog" -STimestamp)}
    export SOURCE_DATE_EPOCH
    cd "$build"
    rm -f quellon-editor_*.deb
    cpack -G DEB >&2
  )
  ls "$build"/quellon-editor_*.deb
}
