# Sourced by the scripts that build Kestrove for Windows and run it there
# under Wine.
#   windows_build PRESET [CMAKE-OPTION]...
#                configures with the CMake preset PRESET (CMakePresets.json
#                names its folder and tool chain) and builds it;
#                kestrove-names with LLVM's demangler, whose source
#                scripts/llvm-demangle-source fetches once (not for the
#                window-alone presets, window-*)
#   wine_begin [FOLDER]
#                a 64-bit Wine prefix, in FOLDER or else a new temporary
#                folder, made whole before anything runs in it; exports
#                WINEPREFIX and friends and sets wine_prefix
#   wine_end     lets Wine finish, then removes a temporary prefix and the
#                /tmp/wine-XXXXXX folder Wine leaves behind
# $wine is the 64-bit loader, $wine32 the 32-bit one. A prefix made on the
# fly by the first program lacks the registry's services and shell folders,
# and the list view fails
# in it; a console program leaves Wine's services running without a display,
# and a window made while they live gets no list view: hence wine_settle
# (wait for them to end) between console programs and windows.
wine=/usr/lib/wine/wine64
# The 32-bit loader (Debian's wine32), for the 32-bit programs in the same
# 64-bit prefix.
wine32=/usr/lib/wine/wine

windows_build() {
  local preset=$1
  shift
  local llvm=()
  # kestrove-names demangles with LLVM's demangler, built from its source.
  [[ $preset == window-* ]] ||
    llvm=(-DKESTROVE_LLVM_DEMANGLE_SOURCE="$(scripts/llvm-demangle-source)")
  cmake --preset "$preset" "${llvm[@]}" "$@" >/dev/null
  cmake --build --preset "$preset"
}

wine_begin() {
  wine_temporary=
  if [ -n "${1:-}" ]; then
    wine_prefix=$1
    mkdir -p "$wine_prefix"
  else
    wine_prefix=$(mktemp -d)
    wine_temporary=yes
  fi
  wine_before=$(ls -d /tmp/wine-* 2>/dev/null || true)
  export WINEDEBUG=-all WINEPREFIX="$wine_prefix" WINEARCH=win64
  # Wine reads arguments and file names in the locale's character set; with
  # none set (the POSIX locale of minimal systems), non-ASCII ones would be
  # garbled on their way in.
  wine_locale=
  if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
    wine_locale=${LC_ALL-unset}
    export LC_ALL=C.UTF-8
  fi
  if [ ! -f "$wine_prefix/system.reg" ]; then
    "$wine" wineboot --init >/dev/null 2>&1
    wine_settle
  fi
}

wine_settle() { /usr/lib/wine/wineserver -w; }

wine_end() {
  wine_settle
  unset WINEDEBUG WINEPREFIX WINEARCH
  case "$wine_locale" in
    "") ;;
    unset) unset LC_ALL ;;
    *) export LC_ALL=$wine_locale ;;
  esac
  [ -z "$wine_temporary" ] || rm -rf "$wine_prefix"
  local folder
  for folder in /tmp/wine-*; do
    if [ -d "$folder" ] && ! grep -qxF "$folder" <<<"$wine_before"; then rm -rf "$folder"; fi
  done
}

# A Linux path as Wine's Z: drive names it.
wine_path() { local p=$1; echo "Z:${p//\//\\}"; }
