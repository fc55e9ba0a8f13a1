# The Wine prefix of the tests that lay out dictionary files in Windows'
# folders (wine_file_source and wine_install_failure, which never run at the
# same time): one prefix a build tree and architecture, booted by each test
# for itself and stopped when it ends. Sourced by those tests.
wine_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# boot_file_source_prefix BUILD_DIR ARCH [CLEANUP]: boots the ARCH (win32 or
# win64) prefix of BUILD_DIR, for the client too (KORTAB_WINEPREFIX), and sets
# `prefix`, `common` (its ProgramData folder) and `windows` (its Windows
# folder). When the script exits, the command CLEANUP runs, then the prefix's
# server and every Wine process of it are ended. A prefix that does not boot
# fails the test.
boot_file_source_prefix() {
  prefix="$1/wine-filesource-$2"
  # shellcheck disable=SC2034 # for the test that sources this file
  common="$prefix/drive_c/ProgramData" windows="$prefix/drive_c/windows"
  export KORTAB_WINEPREFIX="$prefix"
  file_source_prefix_cleanup=${3:-}
  "$wine_tools/wine-prefix.sh" start "$prefix" "$2" || { echo "FAIL: the Wine prefix did not boot"; exit 1; }
  trap stop_file_source_prefix EXIT
}

stop_file_source_prefix() {
  [ -z "$file_source_prefix_cleanup" ] || "$file_source_prefix_cleanup"
  "$wine_tools/wine-prefix.sh" stop "$prefix"
}
