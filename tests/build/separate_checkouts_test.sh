#!/bin/sh
# Two checkouts of one tree, in folders of their own under the source tree,
# whose header differs: each builds a precompiled header over it and a
# program on that header through the build's compiler launcher, sharing a
# compiler cache of the test's own. Each program must give its own
# checkout's value: a cache that hands the second checkout the first one's
# header builds it from the wrong source without a word.
#   separate_checkouts_test.sh WORK_FOLDER COMPILER [LAUNCHER...]
set -eu
work=$1
compiler=$2
shift 2
if [ $# -eq 0 ]; then
  echo "no compiler launcher in this build: nothing to check"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
export CCACHE_DIR="$work/cache"
for value in 1 2; do
  checkout=$work/checkout$value
  mkdir -p "$checkout/src" "$checkout/build"
  printf '#define VALUE %s\n' "$value" >"$checkout/src/value.hpp"
  printf '#include "value.hpp"\n' >"$checkout/build/pch.hxx"
  printf '/* the precompiled header */\n' >"$checkout/build/pch.hxx.cxx"
  printf 'int main() { return VALUE; }\n' >"$checkout/build/main.cpp"
  (
    cd "$checkout/build"
    "$@" "$compiler" -g -O2 -I"$checkout/src" -x c++-header -include "$checkout/build/pch.hxx" \
      -o "$checkout/build/pch.hxx.gch" -c "$checkout/build/pch.hxx.cxx"
    "$@" "$compiler" -g -O2 -Winvalid-pch -Werror -I"$checkout/src" -include "$checkout/build/pch.hxx" \
      -o "$checkout/build/main.o" -c "$checkout/build/main.cpp"
    "$compiler" -o "$checkout/build/program" "$checkout/build/main.o"
  )
  status=0
  "$checkout/build/program" || status=$?
  if [ "$status" -ne "$value" ]; then
    echo "checkout $value's program gives $status: it was built on another checkout's header" >&2
    exit 1
  fi
done
echo "each checkout built on its own header"
