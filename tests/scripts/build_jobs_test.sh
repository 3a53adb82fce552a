#!/usr/bin/env bash
# scripts/build runs as many jobs as it is told: the count given, else
# CMAKE_BUILD_PARALLEL_LEVEL, else every core. A cmake of our own stands in
# for the real one and writes down how it was called.
set -uo pipefail
build=${1:?usage: build_jobs_test.sh <path of scripts/build>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/cmake" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >> "$CALLS"
FAKE
chmod +x "$work/cmake"
export PATH="$work:$PATH" CALLS="$work/calls"
cores=$(nproc)
failures=0

# expect <wanted status> <wanted build call> <wanted configure words> -- <env...> -- <args...>
expect() {
  local status=$1 wanted=$2 configure=$3; shift 4
  local env=()
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  rm -f "$CALLS"
  env -u CMAKE_BUILD_PARALLEL_LEVEL ${env[@]+"${env[@]}"} "$build" probe "$@" >/dev/null 2>"$work/err"
  local got=$?
  local built
  built=$(grep -- '--build' "$CALLS" 2>/dev/null | sed 's/.* -j/-j/')
  if [ "$got" != "$status" ] || [ "$built" != "$wanted" ] ||
     { [ -n "$configure" ] && ! grep -q -- "$configure" "$CALLS"; }; then
    echo "FAIL: env [${env[*]-}] args [$*]: status $got (wanted $status), build '$built' (wanted '$wanted')" >&2
    cat "$work/err" >&2
    failures=$((failures + 1))
  fi
}

expect 0 "-j$cores" "" -- -- 
expect 0 "-j3" "" -- CMAKE_BUILD_PARALLEL_LEVEL=3 --
expect 0 "-j2" "-DVANTOR_TESTS=OFF" -- CMAKE_BUILD_PARALLEL_LEVEL=3 -- -j 2 -DVANTOR_TESTS=OFF
expect 0 "-j5" "-DVANTOR_SANITIZE=thread" -- -- -DVANTOR_SANITIZE=thread -j5
expect 0 "-j4" "" -- -- --jobs=4
expect 2 "" "" -- -- --jobs=0
expect 2 "" "" -- CMAKE_BUILD_PARALLEL_LEVEL=many --
# A job count never reaches the configure step.
expect 0 "-j6" "" -- -- -j6
if grep -v -- '--build' "$CALLS" | grep -q -- '-j'; then
  echo "FAIL: the job count reached the configure step" >&2
  failures=$((failures + 1))
fi
exit $((failures > 0))
