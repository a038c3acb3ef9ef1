# Sourced by the scripts that fetch from Debian's archive themselves.
#   archive_sources  the file of this machine's apt sources that names the
#                    Debian archive (deb822 or one-line), if any
#   archive_mirror   that archive's address (not the security one's), else
#                    Debian's own
archive_sources() {
  local file
  for file in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
    if [ -f "$file" ] && grep -Eq '^(URIs:|deb ).*debian' "$file"; then
      echo "$file"
      return
    fi
  done
}

archive_mirror() {
  local file mirror=
  file=$(archive_sources)
  if [ -n "$file" ]; then
    mirror=$(grep -E '^(URIs:|deb )' "$file" | grep -Eo '(https?|file)://[^ ]*' |
      grep -v -- '-security' | head -1 || true)
  fi
  echo "${mirror:-http://deb.debian.org/debian}"
}
