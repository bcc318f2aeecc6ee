#!/usr/bin/env bash
# check-no-vex.sh <object files...>: fails when an object compiled for the
# baseline (every x86-64) holds a VEX-encoded instruction (vmovaps, vaddps,
# vfmadd..., the AVX forms), which would crash a processor without AVX. The
# translation units named *Avx2.cpp are compiled for AVX2 on purpose and are
# skipped. Run by ctest as BaselineObjectsHoldNoVexInstructions.
set -euo pipefail
checked=0
found=0
for obj in "$@"; do
    case "$obj" in
        *Avx2.cpp.o) continue ;;
    esac
    checked=$((checked + 1))
    # objdump prints "addr:<tab>mnemonic operands"; VEX forms are the ones
    # whose mnemonic begins with v (none of the legacy ones used here do).
    hits=$(objdump -d --no-show-raw-insn "$obj" | grep -E $'^\\s*[0-9a-f]+:\t+v[a-z0-9]+' | head -3 || true)
    if [ -n "$hits" ]; then
        echo "VEX-encoded instructions in $obj:"
        echo "$hits"
        found=$((found + 1))
    fi
done
echo "checked $checked baseline objects, $found with VEX instructions"
[ "$checked" -gt 0 ] && [ "$found" -eq 0 ]
