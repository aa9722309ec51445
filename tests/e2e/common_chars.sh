#!/usr/bin/env bash
# The flying characters' list is what its script derives from the installed
# word list, Taiwan forms and Big5 codes.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
python3 "$root/scripts/make-common-chars" --check
