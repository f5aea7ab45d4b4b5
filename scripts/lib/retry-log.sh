# Sourced: retry_log HELPER REASON CONTEXT appends one line to the run's retry
# log ($TESMARIND_RETRY_LOG, or build/logs/retries.tsv of the repo), so that a
# retry is counted instead of passing silently. One printf of one line to a
# file opened for appending: lines of parallel writers never interleave.
retry_log() {
  local root file helper reason context
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  file=${TESMARIND_RETRY_LOG:-$root/build/logs/retries.tsv}
  mkdir -p "$(dirname "$file")"
  # Fields hold neither tabs nor line breaks.
  helper=$(printf '%s' "$1" | tr '\t\r\n' '   ')
  reason=$(printf '%s' "$2" | tr '\t\r\n' '   ')
  context=$(printf '%s' "$3" | tr '\t\r\n' '   ' | cut -c1-300)
  printf '%s\t%s\t%s\n' "$helper" "$reason" "$context" >>"$file"
}
