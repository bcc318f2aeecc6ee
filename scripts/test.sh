#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
source "$(dirname "$0")/common.sh"

vorn_install_packages "${VORN_TEST_PACKAGES[@]}"
vorn_fetch_font
vorn_check_format
# Warnings in our own code fail the build here.
vorn_build -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=ON -DVORN_WERROR=ON

(cd "$VORN_BUILD" && ctest --output-on-failure -j "$VORN_JOBS")

# The core once more under the sanitizers: the thread hand-offs under
# ThreadSanitizer, every core test under AddressSanitizer and
# UndefinedBehaviorSanitizer.
vorn_tsan_tests
vorn_asan_tests

# The editor opened and closed many times, under AddressSanitizer.
vorn_asan_editor_tests

# LV2 and VST3 instances created and freed by the dozen, under AddressSanitizer.
vorn_asan_churn

# Untrusted input (state chunks, preset files, pattern XML) through the fuzz
# targets under AddressSanitizer and UBSan, briefly.
vorn_fuzz "${VORN_FUZZ_RUNS:-500}"
