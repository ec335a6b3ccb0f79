#!/usr/bin/env bash
# The bash completion offers every option that --help lists, and nothing
# else; file names for the files to run; nothing for the text of -e.
#   completion_test.sh BINARY COMPLETION_FILE
set -euo pipefail
binary=$1
source "$2"

fail() { echo "completion: $*" >&2; exit 1; }

# The completions of the last word, one a line, sorted.
offered() {
    COMP_WORDS=(tavrimen "$@")
    COMP_CWORD=$#
    _tavrimen
    if [ ${#COMPREPLY[@]} -gt 0 ]; then printf '%s\n' "${COMPREPLY[@]}" | sort; fi
}

listed=$("$binary" --help | grep -oE -- '^  -[a-zA-Z], --[a-z]+' | tr -d ',' | tr ' ' '\n' |
         grep -v '^$' | sort)
[ -n "$listed" ] || fail "no options in the help"
[ "$(offered - | tr -d '=')" = "$listed" ] || fail "offered for '-': $(offered - | tr '\n' ' '); listed: $listed"
[ "$(offered --sa)" = "--sandbox" ] || fail "--sa gives $(offered --sa)"
[ "$(offered --ex)" = "--expression=" ] || fail "--ex gives $(offered --ex)"

cd "$(mktemp -d)"
trap 'rm -rf "$PWD"' EXIT
touch calc.txt 'with blank.txt' ./-e.txt
[ "$(offered ca)" = "calc.txt" ] || fail "ca gives $(offered ca)"
[ "$(offered wi)" = "with blank.txt" ] || fail "wi gives $(offered wi)"
[ -z "$(offered -e ca)" ] || fail "the text of -e was completed: $(offered -e ca)"
[ -z "$(offered -qe ca)" ] || fail "the text of -qe was completed: $(offered -qe ca)"
[ "$(offered -- -e)" = "-e.txt" ] || fail "after -- gives $(offered -- -e)"
echo "completion: $(offered - | wc -l) options, file names, nothing for -e"
