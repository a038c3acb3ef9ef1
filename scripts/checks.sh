# Sourced by the test scripts: counts the checks they run, so that the test
# command's closing line counts every one, not only CTest's.
#   passed N WHAT   N checks of WHAT passed (recorded in $KESTROVE_CHECKS,
#                   when the test command set it)
#   checks_total    how many checks were recorded
passed() {
  [ -z "${KESTROVE_CHECKS:-}" ] || printf '%s\t%s\n' "$1" "$2" >>"$KESTROVE_CHECKS"
}
checks_total() {
  [ -n "${KESTROVE_CHECKS:-}" ] && [ -f "$KESTROVE_CHECKS" ] || { echo 0; return; }
  awk -F'\t' '{n += $1} END {print n + 0}' "$KESTROVE_CHECKS"
}
