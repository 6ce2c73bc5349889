#!/usr/bin/env bash
# Builds every target with g++ and clang in each combination of the build options (warnings are
# errors), one build after another, and prints a line per combination. A g++ build with
# QUARNYX_FUZZ=ON must stop at configure.
#   scripts/build_matrix.sh [build-dir-prefix]     (default: /tmp/mx-; jobs: $JOBS or nproc)
# Set CMAKE_CXX_COMPILER_LAUNCHER=ccache in the environment to reuse a compiler cache.
set -uo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-/tmp/mx-}
jobs=${JOBS:-$(nproc)}
failed=0

# build <name> <c compiler> <c++ compiler> <cmake options...>
build() {
    local name=$1 cc=$2 cxx=$3 dir=$prefix$1
    shift 3
    local log=$dir.log
    local configure=(cmake -S . -B "$dir" -DQUARNYX_WERROR=ON "$@")
    local start=$SECONDS
    if CC=$cc CXX=$cxx "${configure[@]}" >"$log" 2>&1 && cmake --build "$dir" -j"$jobs" >>"$log" 2>&1; then
        echo "ok    $name ($((SECONDS - start)) s): CC=$cc CXX=$cxx ${configure[*]} && cmake --build $dir"
    else
        echo "FAIL  $name: CC=$cc CXX=$cxx ${configure[*]} && cmake --build $dir (log: $log)"
        failed=1
    fi
}

for compiler in gcc clang; do
    if [ $compiler = gcc ]; then cc=gcc cxx=g++; else cc=clang cxx=clang++; fi
    for tests in ON OFF; do
        for bench in ON OFF; do
            build "$compiler-tests$tests-bench$bench" $cc $cxx -DCMAKE_BUILD_TYPE=Release \
                -DQUARNYX_TESTS=$tests -DQUARNYX_BENCH=$bench
        done
    done
    build "$compiler-sanitize" $cc $cxx -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNYX_SANITIZE=ON \
        -DQUARNYX_TESTS=ON -DQUARNYX_BENCH=ON
done
build clang-fuzz clang clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNYX_FUZZ=ON \
    -DQUARNYX_TESTS=ON -DQUARNYX_BENCH=ON

# libFuzzer is clang's: with g++ the configure step itself must refuse, naming the cause.
log=${prefix}gcc-fuzz.log
if CC=gcc CXX=g++ cmake -S . -B "${prefix}gcc-fuzz" -DQUARNYX_FUZZ=ON >"$log" 2>&1; then
    echo "FAIL  gcc-fuzz: configure accepted QUARNYX_FUZZ=ON with g++ (log: $log)"
    failed=1
elif grep -q "QUARNYX_FUZZ needs clang" "$log"; then
    echo "ok    gcc-fuzz: configure refuses QUARNYX_FUZZ=ON with g++, naming clang"
else
    echo "FAIL  gcc-fuzz: configure failed for another reason (log: $log)"
    failed=1
fi
exit $failed
