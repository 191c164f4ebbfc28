#!/usr/bin/env bash
# Builds everything and runs every test: GCC with warnings as errors, then Clang
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_GENERATOR=Ninja  # new build folders use Ninja, which runs the targets side by side
bash tools/deps.sh --test
jobs=$(nproc)

echo "== GCC, warnings as errors"
cmake -S . -B build/gcc -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ -DQUILLPOST_WERROR=ON -DQUILLPOST_BENCH=ON >/dev/null
cmake --build build/gcc -j"$jobs"
ctest --test-dir build/gcc --output-on-failure -j"$jobs" --timeout 300

echo "== Clang, AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/clang-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DQUILLPOST_WERROR=ON \
  -DQUILLPOST_SANITIZE=ON -DQUILLPOST_FUZZ=ON >/dev/null
cmake --build build/clang-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/clang-sanitize --output-on-failure -j"$jobs" --timeout 600
