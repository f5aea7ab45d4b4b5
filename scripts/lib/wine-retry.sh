# Sourced: wine_retried WHAT CHECK -- COMMAND ARGS...
# Wine commands that set up a prefix (right after a server start above all)
# now and then answer nothing. This runs COMMAND (stdin closed), keeps it only
# when CHECK, a bash function given the output file and the exit code, accepts
# the answer, and otherwise tries again after a pause, a bounded number of
# times ($TESMARIND_WINE_TRIES, 4; pauses of 1, 2, 3 s, scaled by
# $TESMARIND_WINE_PAUSE), logging each retry. The accepted answer is
# printed on stdout; when every attempt is refused, all answers go to stderr
# and the status is 1.
source "$(dirname "${BASH_SOURCE[0]}")/retry-log.sh"

# The usual check: the command exited 0.
wine_exit_ok() { [ "$2" -eq 0 ]; }
# Exited 0 and said something.
wine_answered() { [ "$2" -eq 0 ] && [ -s "$1" ]; }

wine_retried() {
  local what=$1 check=$2
  shift 2
  [ "${1:-}" = "--" ] && shift
  local tries=${TESMARIND_WINE_TRIES:-4} attempt rc out err answers reason
  out=$(mktemp)
  err=$(mktemp)
  answers=$(mktemp)
  for ((attempt = 1; attempt <= tries; attempt++)); do
    rc=0
    "$@" </dev/null >"$out" 2>"$err" || rc=$?
    if "$check" "$out" "$rc"; then
      cat "$out"
      cat "$err" >&2
      rm -f "$out" "$err" "$answers"
      return 0
    fi
    if [ "$rc" -ne 0 ]; then
      reason="exit $rc"
    elif [ -s "$out" ]; then
      reason="answer refused: $(head -c 120 "$out" | head -1)"
    else
      reason="empty answer"
    fi
    { echo "--- $what, attempt $attempt ($reason):"; cat "$out" "$err"; } >>"$answers"
    if ((attempt < tries)); then
      retry_log wine_retried "$reason" "$what: $*"
      sleep "$((attempt * ${TESMARIND_WINE_PAUSE:-1}))"
    fi
  done
  echo "wine_retried: $what refused after $tries attempts:" >&2
  cat "$answers" >&2
  rm -f "$out" "$err" "$answers"
  return 1
}
