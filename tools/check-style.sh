#!/usr/bin/env bash
# Checks the house style on the C++ files changed against a base: the layout
# with clang-format (.clang-format) and the checks of .clang-tidy. Exits
# non-zero on any difference or finding and says what to run to fix it.
# Whatever the base, every file under agent/ and win-common/ is checked to
# reach the system only through platform/ (system_includes below), and every
# file of platform/, win-common/, agent/ and tray/ to include only the folders
# below its own (layer_includes).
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
# The C++ files of the given folders, tracked or not, that exist.
checked_sources() {
    {
        git ls-files -- "$@"
        git ls-files --others --exclude-standard -- "$@"
    } | grep -E "$cxx" | sort -u | while read -r f; do [[ -f $f ]] && echo "$f"; done
}

# The OS is reached through platform/ alone. A file under agent/ or
# win-common/ includes the C++ standard library, the Debian libraries the
# programs build on (OpenSSL, curl, gRPC and protobuf, nlohmann-json, Qt) and
# headers of the tree; so an angle-bracket header named "*.h" is a C, POSIX or
# Linux one unless it lies in one of those libraries' folders, and of the
# standard library <csignal> is forbidden, and <cerrno> too but in
# win-common/error (where errno values become Windows numbers). A quoted
# header names a file of the tree (agent/, win-common/, platform/, generated/,
# proto/). The environment calls and the shell commands of <cstdlib> are
# platform/'s too. Prints each offending include as file:line: <header>, and
# each such call as file:line: name().
system_includes() {
    local sources
    mapfile -t sources < <(checked_sources agent win-common)
    ((${#sources[@]} > 0)) || return 0
    awk '
        /^[ \t]*#[ \t]*include[ \t]*</ {
            header = $0; sub(/^[^<]*</, "", header); sub(/>.*/, "", header)
            if ((header ~ /\.h$/ && header !~ /^(openssl|curl|grpcpp|grpc|google\/protobuf)\//) ||
                header == "csignal" || (header == "cerrno" && FILENAME !~ /^win-common\/error\//)) {
                print FILENAME ":" FNR ": <" header ">"
            }
        }
        # The process environment and shell commands come through <cstdlib> as well.
        {
            code = $0; sub(/\/\/.*/, "", code)
            if (match(code, /(^|[^A-Za-z0-9_])(setenv|unsetenv|putenv|clearenv|getenv|secure_getenv|system|popen)[ \t]*\(/)) {
                call = substr(code, RSTART, RLENGTH); sub(/^[^A-Za-z]*/, "", call); sub(/[ \t]*\($/, "", call)
                print FILENAME ":" FNR ": " call "()"
            }
        }
        /^[ \t]*#[ \t]*include[ \t]*"/ {
            header = $0; sub(/^[^"]*"/, "", header); sub(/".*/, "", header)
            if (header !~ /^(agent|win-common|platform|generated|proto)\//) {
                print FILENAME ":" FNR ": \"" header "\""
            }
        }' "${sources[@]}"
}

# The folders include one another from the bottom up (docs/architecture.md,
# "Folder layering"). win-common/CMakeLists.txt makes one library a folder with
# ql_add_common_folder(<folder> USES <folder>... LIBS ...), one call a line, each
# using only folders made before it; a file of win-common/<folder> includes only
# the folders its library uses, directly or through another. platform/ includes
# nothing of the other folders, win-common/ nothing of agent/ or tray/, the tray
# none of the network folders (those linked by qlcommon_network alone) and no
# generated gateway code, agent/ nothing of tray/; proto/ is included by
# win-common/grpc alone. Prints each offending include as file:line: "header".
layer_includes() {
    local sources
    mapfile -t sources < <(checked_sources platform win-common agent tray)
    ((${#sources[@]} > 0)) || return 0
    awk '
        function fail(why) { print FILENAME ":" FNR ": \"" header "\" (" why ")" }
        FILENAME == "win-common/CMakeLists.txt" {
            if ($0 ~ /^ql_add_common_folder\(/) {
                line = $0; sub(/^ql_add_common_folder\(/, "", line); sub(/\).*/, "", line)
                n = split(line, word, /[ \t]+/)
                folder = word[1]; made[folder] = 1; mode = ""
                for (i = 2; i <= n; i++) {
                    if (word[i] == "USES" || word[i] == "LIBS") { mode = word[i]; continue }
                    if (mode != "USES") continue
                    if (!(word[i] in made)) {
                        print FILENAME ":" FNR ": " folder " uses " word[i] ", which is not made before it"
                        continue
                    }
                    uses[folder, word[i]] = 1
                    for (other in made) if ((word[i], other) in uses) uses[folder, other] = 1
                }
            } else if ($0 ~ /^target_link_libraries\(qlcommon_network /) {
                n = split($0, word, /[ \t()]+/)
                for (i = 1; i <= n; i++) if (word[i] ~ /^qlcommon_/ && word[i] != "qlcommon_network" && word[i] != "qlcommon_core") network[substr(word[i], 10)] = 1
            }
            next
        }
        /^[ \t]*#[ \t]*include[ \t]*"/ {
            header = $0; sub(/^[^"]*"/, "", header); sub(/".*/, "", header)
            split(header, part, "/"); top = part[1]; folder = (top == "win-common") ? part[2] : ""
            split(FILENAME, own, "/")
            if (own[1] == "platform" && top ~ /^(win-common|agent|tray)$/) fail("platform/ includes only itself")
            if (own[1] == "win-common") {
                if (!(own[2] in made)) fail("win-common/" own[2] " has no library in win-common/CMakeLists.txt")
                else if (top ~ /^(agent|tray)$/) fail("the common library includes neither program")
                else if (folder != "" && folder != own[2] && !((own[2], folder) in uses))
                    fail("win-common/" own[2] " does not use win-common/" folder)
            }
            if (top == "proto" && !(own[1] == "win-common" && own[2] == "grpc")) fail("only win-common/grpc includes the gateway code")
            if (own[1] == "tray" && (top == "agent" || (folder in network))) fail("the tray links the core folders alone")
            if (own[1] == "agent" && top == "tray") fail("the service includes nothing of the tray")
        }' win-common/CMakeLists.txt "${sources[@]}"
}

status=0
# Prints the findings of a check and what to do about them; fails the run.
report() {
    local findings=$1 advice=$2
    [[ -n $findings ]] || return 0
    printf '%s\n' "$findings" "check-style: $advice" >&2
    status=1
}
report "$(system_includes)" "system headers or calls under agent/ or win-common/ (above); reach the OS \
through a facility of platform/ instead"
report "$(layer_includes)" "includes against the folder order (above); see \"Folder layering\" in \
docs/architecture.md and the folders' libraries in win-common/CMakeLists.txt"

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
