# The timing helpers of the side-by-side scripts (sourced, not run).
now() { date +%s%N; }
# elapsed_ns COMMAND...: one run, output thrown away
elapsed_ns() {
  local start
  start=$(now)
  "$@" >/dev/null 2>&1
  echo $(( $(now) - start ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Drops the page cache (root only; hold flock /tmp/trawler-cold.lock around it and the run after).
drop() { sync; echo 3 > /proc/sys/vm/drop_caches; }
secs() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
