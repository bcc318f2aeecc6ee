#!/usr/bin/env bash
# check-no-vex.sh <object files...>: fails when an object compiled for the
# baseline (every x86-64) holds a VEX-encoded instruction (vmovaps, vaddps,
# vfmadd..., the AVX forms), which would crash a processor without AVX. The
# translation units named *Avx2.cpp are compiled for AVX2 on purpose and are
# skipped for that; instead each of them must define no global or weak symbol
# outside their own namespace (vorn::avx2), nor any instance of a template on
# any type but their eight-float vector: an inline function or template
# instance compiled there under a name the baseline also uses could be the
# copy the linker keeps for the baseline's callers. Run by ctest as
# BaselineObjectsHoldNoVexInstructions.
set -euo pipefail
# ctest hands the objects over as one ;-separated list.
objects=()
for arg in "$@"; do
    IFS=';' read -r -a part <<< "$arg"
    objects+=("${part[@]}")
done
checked=0
found=0
avx2=0
for obj in "${objects[@]}"; do
    case "$obj" in
        *Avx2.cpp.o)
            avx2=$((avx2 + 1))
            # Global and weak definitions (nm's upper-case kinds, and u, v, w);
            # local ones (t, d, r, b) cannot stand in for another object's.
            # Allowed: names in namespace avx2 (mangled "4avx2"), instances on
            # the eight-float vector ("Dv8_"), and data that is the same in
            # every object: the pointer to the exception personality routine,
            # and type information (_ZTI, _ZTS; UBSan's checks of calls
            # through function pointers emit it).
            symbols=$(nm --defined-only "$obj")
            stray=$(echo "$symbols" | awk '$2 ~ /^[A-Zuvw]$/ { print $3 }' \
                | grep -v -e '4avx2' -e 'Dv8_' -e '^DW\.ref\.__gxx_personality_v0$' -e '^_ZT[IS]' || true)
            if [ -n "$stray" ]; then
                echo "Symbols outside namespace avx2 defined in $obj:"
                echo "$stray" | c++filt | head -5
                found=$((found + 1))
            fi
            continue
            ;;
    esac
    checked=$((checked + 1))
    # objdump prints "addr:<tab>mnemonic operands"; VEX forms are the ones
    # whose mnemonic begins with v (none of the legacy ones used here do).
    listing=$(objdump -d --no-show-raw-insn "$obj")
    hits=$(echo "$listing" | grep -E $'^\\s*[0-9a-f]+:\t+v[a-z0-9]+' | head -3 || true)
    if [ -n "$hits" ]; then
        echo "VEX-encoded instructions in $obj:"
        echo "$hits"
        found=$((found + 1))
    fi
done
echo "checked $checked baseline objects and the symbols of $avx2 AVX2 objects, $found at fault"
[ "$checked" -gt 0 ] && [ "$found" -eq 0 ]
