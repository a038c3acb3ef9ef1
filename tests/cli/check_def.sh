#!/bin/bash
# Import libraries from kestrove-names --def, made and used as a user would:
# for runtime DLLs of mingw-w64 and for DLLs of Wine, dlltool makes an
# import library from the .def file, a small program linked against it
# (and against nothing else for that DLL) calls a few exports, and the
# program runs under Wine. For a 32-bit module --def decorates stdcall
# functions with the argument bytes found in their code (Name@N), which the
# program's calls need, and dlltool -k takes them off the names the DLL is
# asked for, as the man page tells.
#   tests/cli/check_def.sh KESTROVE-NAMES
# Run from the top of the source, in the Wine prefix wine_begin made.
set -euo pipefail
source scripts/windows.sh
source scripts/checks.sh
names=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checked=0

# check ARCH LIB DLL EXPECTED PROGRAM [SED-SCRIPT]: the program's output
# under Wine must be EXPECTED, and the program must import from DLL.
check() {
  local arch=$1 lib=$2 dll=$3 expected=$4 program=$5 edit=${6:-}
  local dir="$work/$arch-$lib" loader=$wine gcc_dir bits=64 kill=()
  mkdir -p "$dir"
  if [ "$arch" = i686 ]; then
    loader=$wine32
    bits=32
  fi
  "$names" --def "$dll" >"$dir/$lib.def"
  [ -z "$edit" ] || sed -i "$edit" "$dir/$lib.def"
  [ "$arch" != i686 ] || kill=(-k)
  # dlltool leaves empty temporary files behind: in the work folder.
  TMPDIR=$work "$arch-w64-mingw32-dlltool" "${kill[@]}" -d "$dir/$lib.def" -l "$dir/lib$lib.a" ||
    { echo "dlltool refused the .def of $dll" >&2; exit 1; }
  printf '%s\n' "$program" >"$dir/main.c"
  # The import library comes first, so it and not a default library of the
  # compiler's answers for the DLL's functions.
  "$arch-w64-mingw32-gcc" -fno-builtin -o "$dir/main.exe" "$dir/main.c" -L"$dir" -l"$lib"
  # (Read whole first: grep -q would end the pipe early, and pipefail say so.)
  "$arch-w64-mingw32-objdump" -p "$dir/main.exe" >"$dir/headers"
  grep -qix "[[:space:]]*DLL Name: $(basename "$dll")" "$dir/headers" ||
    { echo "the program made with the .def of $dll does not import from it" >&2; exit 1; }
  gcc_dir=$(dirname "$(find /usr/lib/gcc/"$arch"-w64-mingw32 -name 'libgomp-1.dll' | head -1)")
  local got
  got=$(WINEPATH="$(wine_path "$gcc_dir");$(wine_path /usr/$arch-w64-mingw32/lib)" \
    "$loader" "$dir/main.exe" 2>/dev/null | tr -d '\r')
  if [ "$got" != "$expected" ]; then
    echo "$bits-bit program linked with the .def of $dll printed '$got', not '$expected'" >&2
    exit 1
  fi
  checked=$((checked + 1))
}

gomp='#include <stdio.h>
int omp_get_max_threads(void);
int omp_get_thread_num(void);
int main(void) { printf("%d %d\n", omp_get_max_threads() > 0, omp_get_thread_num()); return 0; }'
ssp='#include <stdio.h>
#include <stddef.h>
char *__strcpy_chk(char *, const char *, size_t);
int main(void) { char b[8]; puts(__strcpy_chk(b, "ssp", sizeof b)); return 0; }'
shlwapi='#include <stdio.h>
#include <windows.h>
LPSTR WINAPI PathFindExtensionA(LPCSTR);
BOOL WINAPI PathIsRelativeA(LPCSTR);
int main(void) { printf("%s %d\n", PathFindExtensionA("a\\b.txt"), PathIsRelativeA("x")); return 0; }'
# HeapAlloc and HeapFree are forwarders to ntdll in Wine's kernel32.
kernel32='#include <stdio.h>
#include <windows.h>
int main(void) {
  void *p = HeapAlloc(GetProcessHeap(), 0, 16);
  printf("%d %d\n", p != NULL, HeapFree(GetProcessHeap(), 0, p) != 0);
  return 0;
}'

for arch in x86_64 i686; do
  gcc_dir=$(dirname "$(find /usr/lib/gcc/"$arch"-w64-mingw32 -name 'libgomp-1.dll' | head -1)")
  check "$arch" gomp "$gcc_dir/libgomp-1.dll" "1 0" "$gomp"
  check "$arch" ssp "$gcc_dir/libssp-0.dll" "ssp" "$ssp"
done
wine64_dir=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
wine32_dir=/usr/lib/i386-linux-gnu/wine/i386-windows
check x86_64 shlwapi "$wine64_dir/shlwapi.dll" ".txt 1" "$shlwapi"
check x86_64 k32 "$wine64_dir/kernel32.dll" "1 1" "$kernel32"
# 32-bit stdcall functions are decorated by --def itself. Where the export
# leaves for another DLL, a forwarder (kernel32's HeapAlloc to ntdll) or a
# thunk that jumps through the import table (shlwapi's Path functions to
# kernelbase), the size lies in that DLL, so it is added by hand.
check i686 shlwapi "$wine32_dir/shlwapi.dll" ".txt 1" "$shlwapi" \
  's/^    PathFindExtensionA @/    PathFindExtensionA@4 @/; s/^    PathIsRelativeA @/    PathIsRelativeA@4 @/'
check i686 k32 "$wine32_dir/kernel32.dll" "1 1" "$kernel32" \
  's/^    HeapAlloc = /    HeapAlloc@12 = /; s/^    HeapFree = /    HeapFree@12 = /'

# A 32-bit program with no C library, so that nothing but the import
# library made from --def can answer for its calls to kernel32.
atom="$work/atom"
mkdir -p "$atom"
cat >"$atom/atom.c" <<'EOF'
#include <windows.h>
void start(void) {
  char name[16];
  const ATOM atom = AddAtomA("kestrove");
  const UINT length = GetAtomNameA(atom, name, sizeof name);
  ExitProcess(atom != 0 && length == 8 && name[0] == 'k' ? 42 : 1);
}
EOF
"$names" --def "$wine32_dir/kernel32.dll" >"$atom/k32.def"
TMPDIR=$work i686-w64-mingw32-dlltool -k -d "$atom/k32.def" -l "$atom/libk32.a"
i686-w64-mingw32-gcc -O1 -nostdlib -ffreestanding -fno-stack-protector -e _start \
  -o "$atom/atom.exe" "$atom/atom.c" -L"$atom" -lk32 ||
  { echo "a 32-bit program does not link against kernel32's import library from --def" >&2; exit 1; }
status=0
"$wine32" "$atom/atom.exe" >/dev/null 2>&1 || status=$?
[ "$status" -eq 42 ] ||
  { echo "the 32-bit program linked with kernel32's .def alone exited $status, not 42" >&2; exit 1; }
checked=$((checked + 1))
echo "--def: $checked import libraries made by dlltool, linked and run under Wine"
passed "$checked" "import libraries from --def, linked and run"
