#!/usr/bin/env bash
# Draws the built library's frames with two builds over the same scripted game (fire, bombs, ships lost, a game started
# again) at each size, and says how many pairs of pictures are byte-identical and, for the others, how many pixels
# differ and by how much at most in one channel.
#
#   scripts/compare_frames.sh [--before-commit C] [--before-dir DIR] [--before-tool EXE] [--after-tool EXE]
#                             [--library FILE] [--out DIR] [--frames N] [--every N] [--sizes "800x480 1920x1152"]
#
# Before: render_frames_dump built from commit C (default 732f036) in a worktree at DIR (made when missing; default
# $TMPDIR/quarnyx-frames-before-C) with this tree's frames_dump.cpp and busy_keys.hpp copied in, or the program given
# by --before-tool. After: this tree's build (build/), or --after-tool. Each draws its own build's library unless
# --library names one for both. The before program also runs a second time, against itself: pictures that differ
# between its own runs (the same program can draw a few pixels differently from run to run) are no change's doing.
# Pictures go to OUT/before/WxH, OUT/again/WxH and OUT/after/WxH, the comparisons to OUT/WxH.txt and OUT/WxH-again.txt.
# Exit 0 when every picture has its pair.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
before_commit=732f036
before_dir=
before_tool=
after_tool=
library=
out=${TMPDIR:-/tmp}/quarnyx-frames
frames=100
every=24
sizes="800x480 1920x1152"

while [ $# -gt 0 ]; do
    case "$1" in
        --before-commit) before_commit=$2; shift 2 ;;
        --before-dir) before_dir=$2; shift 2 ;;
        --before-tool) before_tool=$2; shift 2 ;;
        --after-tool) after_tool=$2; shift 2 ;;
        --library) library=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --frames) frames=$2; shift 2 ;;
        --every) every=$2; shift 2 ;;
        --sizes) sizes=$2; shift 2 ;;
        -h | --help) sed -n '2,15p' "$0"; exit 0 ;;
        *) echo "compare_frames.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

# A new build folder is set up for Release with the benchmarks; one that exists keeps its settings and sees new targets.
configure() {  # source folder, build folder
    if [ -f "$2/CMakeCache.txt" ]; then
        cmake -S "$1" -B "$2" >/dev/null
    else
        cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DQUARNYX_TESTS=OFF -DQUARNYX_BENCH=ON \
            -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
    fi
}

# The comparator, and the after program unless one is given: this tree's build.
configure "$root" "$root/build"
targets=render_frames_compare
[ -n "$after_tool" ] || targets="$targets render_frames_dump"
# shellcheck disable=SC2086
cmake --build "$root/build" -j4 --target $targets >/dev/null
compare=$root/build/bench/render/render_frames_compare
after_tool=${after_tool:-$root/build/bench/render/render_frames_dump}

if [ -z "$before_tool" ]; then
    before_dir=${before_dir:-${TMPDIR:-/tmp}/quarnyx-frames-before-$before_commit}
    if [ ! -d "$before_dir" ]; then
        echo "before: a worktree of $before_commit in $before_dir"
        git -C "$root" worktree add --detach "$before_dir" "$before_commit" >/dev/null
    fi
    cp "$root/bench/render/frames_dump.cpp" "$before_dir/bench/render/"
    cp "$root/bench/busy_keys.hpp" "$before_dir/bench/"
    if ! grep -q 'add_executable(render_frames_dump' "$before_dir/bench/render/CMakeLists.txt"; then
        sed -n '/^# Not a benchmark: writes/,/^target_include_directories(render_frames_dump/p' \
            "$root/bench/render/CMakeLists.txt" >>"$before_dir/bench/render/CMakeLists.txt"
    fi
    configure "$before_dir" "$before_dir/build"
    echo "before: building render_frames_dump in $before_dir/build"
    cmake --build "$before_dir/build" -j4 --target render_frames_dump >/dev/null
    before_tool=$before_dir/build/bench/render/render_frames_dump
fi

status=0
for size in $sizes; do
    for side in before again after; do
        rm -rf "${out:?}/$side/$size"
        mkdir -p "$out/$side/$size"
    done
    args=(--size "$size" --every "$every" --frames "$frames")
    [ -z "$library" ] || args+=(--library "$library")
    # All three draw at once. The before program runs twice: what differs between its own runs is not the change's.
    "$before_tool" --out "$out/before/$size" "${args[@]}" >"$out/before/$size.log" &
    first=$!
    "$before_tool" --out "$out/again/$size" "${args[@]}" >"$out/again/$size.log" &
    second=$!
    "$after_tool" --out "$out/after/$size" "${args[@]}" >"$out/after/$size.log" || status=1
    wait "$first" || status=1
    wait "$second" || status=1
    "$compare" "$out/before/$size" "$out/after/$size" >"$out/$size.txt" || status=1
    "$compare" "$out/before/$size" "$out/again/$size" >"$out/$size-again.txt" || status=1
    echo "== $size, every ${every}th frame"
    echo "before: $(tail -1 "$out/before/$size.log"); after: $(tail -1 "$out/after/$size.log")"
    echo "before against after:"
    cat "$out/$size.txt"
    echo "before against a second run of itself:"
    cat "$out/$size-again.txt"
done
exit "$status"
