# Sourced by the test scripts that run a whole flow under Wine, with the runner
# build's folder as their first argument. Sets build_dir (that folder, where the
# Windows programs that run here are), top_dir (where the native packer is: the
# runner build may be <build>/x86_64) and pack, and exports KESTREL_BUILD_DIR
# for tests/wine-run.sh.
build_dir=$(cd "$1" && pwd)
export KESTREL_BUILD_DIR=$build_dir
top_dir=$build_dir
[ -x "$top_dir/bin/pack" ] || top_dir=$(dirname "$build_dir")
pack=$top_dir/bin/pack
windows_path() { echo "Z:${1//\//\\}"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
