#!/usr/bin/env bash
# Lintora on Debian 12: installs what is missing, builds, then starts the
# program (./build.sh run), runs every test (./build.sh test) or makes the
# Debian package (./build.sh package).
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-translations-l10n libgl-dev
  libsqlite3-dev sqlite3
  fonts-noto-cjk fonts-arphic-ukai fonts-arphic-uming
  xvfb xauth
)
# What making and testing the Debian package needs besides.
PACKAGE_TOOLS=(lintian desktop-file-utils xdotool)
# What the tests need besides: a FAT file system (no hard links) made and
# mounted by the tests, through the kernel or, where it has no vfat, FUSE.
TEST_TOOLS=(dosfstools fusefat)
# Further packages a subsystem needs are listed in its folder.
for extra in */packages.txt; do
  [ -f "$extra" ] && while read -r p; do [ -n "$p" ] && PACKAGES+=("$p"); done < <(grep -v '^#' "$extra")
done

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j"$(nproc)"
}

# The Debian package build/lintora_<version>_amd64.deb, checked by lintian
# (errors fail) and desktop-file-validate.
DEB=""
package() {
  rm -f build/lintora_*.deb
  (cd build && cpack -G DEB)
  DEB="$(ls build/lintora_*_amd64.deb)"
  lintian --fail-on error "$DEB"
  desktop-file-validate packaging/lintora.desktop
  echo "Package: $DEB"
}

# The package installed and used as a user would (packaging/test-installed.sh).
package_test() {
  package
  TIMEOUT=600 packaging/test-installed.sh "$DEB"
}

# Sanitizer findings end the program and fail the run.
# (Leaks are not checked: Qt, fontconfig and the X libraries keep memory
# until exit by design.)
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# The whole test suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Left out of this run only: tst_libreoffice
# (also its runs under a real X server) and tst_officeexit, whose UNO bridge hands out proxy objects made at run time by
# LibreOffice's own (uninstrumented) libraries, which UBSan's type check takes
# for objects of no type.
SANITIZE_EXCLUDE='^(tst_libreoffice|tst_libreoffice_under_x|tst_libreoffice_export_under_x|tst_officeexit)$'
sanitized_tests() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DLINTORA_SANITIZE=ON
  cmake --build build-asan -j"$(nproc)"
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -E "$SANITIZE_EXCLUDE"
}

# Each libFuzzer target for a bounded time over its corpus in fuzz/corpus/
# (new inputs go to a scratch folder, the kept corpus is only read).
FUZZ_SECONDS="${FUZZ_SECONDS:-20}"
fuzz_runs() {
  cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++
  cmake --build build-fuzz -j"$(nproc)"
  for corpus in fuzz/corpus/*/; do
    local target
    target="$(basename "$corpus")"
    local scratch="build-fuzz/scratch/$target"
    rm -rf "$scratch" && mkdir -p "$scratch"
    echo "Fuzzing $target for ${FUZZ_SECONDS}s"
    "build-fuzz/fuzz_$target" "$scratch" "$corpus" -max_total_time="$FUZZ_SECONDS" \
      -timeout=10 -rss_limit_mb=2048 -artifact_prefix="build-fuzz/$target-" -print_final_stats=1
  done
}

case "${1:-}" in
  run)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "没有图形显示（DISPLAY 与 WAYLAND_DISPLAY 均未设置），Lintora 无法启动。 / No display (neither DISPLAY nor WAYLAND_DISPLAY is set): Lintora cannot start." >&2
      exit 1
    fi
    install_missing
    build
    exec ./build/lintora
    ;;
  test)
    install_missing "${PACKAGE_TOOLS[@]}" "${TEST_TOOLS[@]}"
    build
    ctest --test-dir build --output-on-failure -j"$(nproc)"
    # Every benchmark case once on tiny data: a case that no longer runs
    # fails the tests (no time is asserted).
    bench/run --smoke build
    package_test
    sanitized_tests
    fuzz_runs
    ;;
  package)
    install_missing "${PACKAGE_TOOLS[@]}"
    build
    package
    ;;
  *)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
