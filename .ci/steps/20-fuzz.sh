#!/usr/bin/env bash
# Fuzzing: every libFuzzer target (with AddressSanitizer and
# UndefinedBehaviorSanitizer) replays its committed regression inputs, then runs
# for 30 seconds on the seed corpus, all targets at once. Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/../.."
fuzz/run 30 1
