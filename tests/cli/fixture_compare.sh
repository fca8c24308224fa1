# Sourced by the command-line fixture scripts: one case run and compared with
# what it should have done, and the report of a mismatch.
#
#   check NAME STATUS STDOUT STDERR -- ARGS...
#
# runs `run_find ARGS...`, which each script defines (trawler-find as it runs
# it, and the part of the output its cases compare), with its stderr in
# $WORK/stderr, and compares the run with compare_run.
#
#   compare_run NAME STATUS STDOUT STDERR ACTUAL_STATUS ACTUAL_STDOUT ACTUAL_STDERR ARGS...
#
# On a mismatch it counts one more in `failures` and prints the case, the
# statuses and the differences of both streams.
compare_run() {
  local name=$1 status=$2 out=$3 err=$4 actual_status=$5 actual_out=$6 actual_err=$7
  shift 7
  if [[ $actual_status != "$status" || $actual_out != "$out" || $actual_err != "$err" ]]; then
    failures=$((failures + 1))
    echo "FAIL: $name (trawler-find $*)"
    echo "  status: expected $status, got $actual_status"
    diff <(printf '%s\n' "$out") <(printf '%s\n' "$actual_out") | sed 's/^/  stdout /'
    diff <(printf '%s\n' "$err") <(printf '%s\n' "$actual_err") | sed 's/^/  stderr /'
  fi
}

check() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  local actual_out actual_err actual_status
  actual_out=$(run_find "$@" 2>"$WORK/stderr")
  actual_status=$?
  actual_err=$(<"$WORK/stderr")
  compare_run "$name" "$status" "$out" "$err" "$actual_status" "$actual_out" "$actual_err" "$@"
}
