#!/usr/bin/env bash
# Checks the house style on the C++ files changed against a base: the layout
# with clang-format (.clang-format) and the checks of .clang-tidy. Exits
# non-zero on any difference or finding and says what to run to fix it.
# Whatever the base, every file under agent/ and win-common/ is checked to
# reach the system only through platform/ (system_includes below).
#
#   tools/check-style.sh         files changed since the base, committed or not,
#                                and untracked ones
#   tools/check-style.sh --all   every tracked C++ file
#
# STYLE_BASE: the base (default: the branch's upstream, else HEAD~1).
# BUILD_DIR: the build whose compile_commands.json clang-tidy reads (default
# build); configured, and its generated protocol headers made, when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cxx='\.(cpp|h)$'

if (($# > 1)) || [[ $# == 1 && $1 != --all ]]; then
    echo "usage: $0 [--all]" >&2
    exit 2
fi
if [[ ${1:-} == --all ]]; then
    mapfile -t files < <(git ls-files | grep -E "$cxx" || true)
else
    base=${STYLE_BASE:-$(git rev-parse --abbrev-ref '@{upstream}' 2>/dev/null || echo HEAD~1)}
    base=$(git merge-base "$base" HEAD)
    mapfile -t files < <({
        git diff --name-only --diff-filter=d "$base" --
        git ls-files --others --exclude-standard
    } | grep -E "$cxx" | sort -u || true)
fi
# The OS is reached through platform/ alone. A file under agent/ or
# win-common/ includes the C++ standard library, the Debian libraries the
# programs build on (OpenSSL, curl, gRPC and protobuf, nlohmann-json, Qt) and
# headers of the tree; so an angle-bracket header named "*.h" is a C, POSIX or
# Linux one unless it lies in one of those libraries' folders, and of the
# standard library <csignal> is forbidden, and <cerrno> too but in
# win-common/error (where errno values become Windows numbers). A quoted
# header names a file of the tree (agent/, win-common/, platform/, generated/,
# proto/). Prints each offending include as file:line: <header>.
system_includes() {
    local sources
    mapfile -t sources < <({
        git ls-files -- agent win-common
        git ls-files --others --exclude-standard -- agent win-common
    } | grep -E "$cxx" | sort -u | while read -r f; do [[ -f $f ]] && echo "$f"; done)
    ((${#sources[@]} > 0)) || return 0
    awk '
        /^[ \t]*#[ \t]*include[ \t]*</ {
            header = $0; sub(/^[^<]*</, "", header); sub(/>.*/, "", header)
            if ((header ~ /\.h$/ && header !~ /^(openssl|curl|grpcpp|grpc|google\/protobuf)\//) ||
                header == "csignal" || (header == "cerrno" && FILENAME !~ /^win-common\/error\//)) {
                print FILENAME ":" FNR ": <" header ">"
            }
        }
        /^[ \t]*#[ \t]*include[ \t]*"/ {
            header = $0; sub(/^[^"]*"/, "", header); sub(/".*/, "", header)
            if (header !~ /^(agent|win-common|platform|generated|proto)\//) {
                print FILENAME ":" FNR ": \"" header "\""
            }
        }' "${sources[@]}"
}

status=0
found=$(system_includes)
if [[ -n $found ]]; then
    printf '%s\n' "$found" >&2
    echo "check-style: system headers included under agent/ or win-common/ (above); reach the OS through" \
        "a facility of platform/ instead" >&2
    status=1
fi

if ((${#files[@]} == 0)); then
    echo "check-style: no C++ changes"
    exit $status
fi

if ! layout=$(clang-format --dry-run -Werror "${files[@]}" 2>&1); then
    printf '%s\n' "$layout" >&2
    echo "check-style: layout differs; fix it with: clang-format -i" \
        "$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$layout" | sort -u | tr '\n' ' ')" >&2
    status=1
fi

# clang-tidy sees a header through a source that includes it (.clang-tidy's
# HeaderFilterRegex), and on its own when no source includes it directly;
# includes are written from the top of the tree, so one grep finds them.
declare -A includer=()
while IFS=: read -r src line; do
    header=${line#*\"}
    header=${header%\"}
    includer[$header]=${includer[$header]:-$src}
done < <(git grep -o -E '#include "[^"]+\.h"' -- '*.cpp')
tidy=()
for f in "${files[@]}"; do
    [[ $f == *.h ]] && tidy+=("${includer[$f]:-$f}") || tidy+=("$f")
done
mapfile -t tidy < <(printf '%s\n' "${tidy[@]}" | sort -u)

# Output only when it fails.
quiet() { local out; out=$("$@" 2>&1) || { printf '%s\n' "$out" >&2; return 1; }; }
if [[ ! -f $build/compile_commands.json ]]; then
    quiet cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
quiet cmake --build "$build" --target qlproto

# Each file's findings are printed together, after its run ends. The build's
# GCC-only warning flags mean nothing to clang-tidy and are passed over.
export build
# shellcheck disable=SC2016 # expanded by the inner shell
if ! printf '%s\n' "${tidy[@]}" | xargs -P "$(nproc)" -n 1 bash -c \
    'out=$(clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option "$1" 2>&1) || { grep -v " generated\.$" <<<"$out"; exit 1; }' _; then
    echo "check-style: clang-tidy findings above; fix them by hand, or let clang-tidy fix" \
        "those it can: clang-tidy -p $build --fix <file>" >&2
    status=1
fi
((status == 0)) && echo "check-style: clean (${#files[@]} C++ files)"
exit $status
