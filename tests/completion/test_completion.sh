#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# morvane-render's bash completion, run in real bash: the completion file is sourced and its
# function called as bash calls it (COMP_WORDS split at blanks and at COMP_WORDBREAKS' ":" and
# "=", COMP_CWORD, COMP_LINE, COMP_POINT) in a scratch folder of sound files, other files and a
# folder. "-" is offered every option that --help names, and nothing else; then a table of
# command lines and what each must offer, exactly.
#   test_completion.sh COMPLETION_FILE PROGRAM WORK_DIR
set -euo pipefail
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
completion=$(absolute "$1") program=$(absolute "$2") work="$3"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/files/sub" "$work/bin"
files="$work/files"
touch "$files/a.wav" "$files/c.flac" "$files/my take.aiff" "$files/notes.txt" "$files/p.so" "$files/sub/s.wav"
# The command as typed: the program under its own name, found through PATH.
ln -s "$program" "$work/bin/morvane-render"
export PATH="$work/bin:$PATH"
cd "$files"
# shellcheck source=/dev/null
source "$completion"

# complete LINE: what the completion offers with the cursor at the end of LINE, sorted, one a
# line.
complete_line() {
    local line="$1" word
    COMP_WORDS=()
    for word in $line; do
        # bash cuts a word at ":" and "=", each one a word of its own.
        while [[ "$word" =~ ^([^:=]*)([:=])(.*)$ ]]; do
            [ -n "${BASH_REMATCH[1]}" ] && COMP_WORDS+=("${BASH_REMATCH[1]}")
            COMP_WORDS+=("${BASH_REMATCH[2]}")
            word="${BASH_REMATCH[3]}"
        done
        [ -n "$word" ] && COMP_WORDS+=("$word")
    done
    [[ "$line" == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE="$line" COMP_POINT=${#line}
    COMPREPLY=()
    _morvane_render morvane-render "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# Every option the help names, wherever it names it ("-o, --output", "--sync-out" in a
# sentence), read here from the words of the text, not as the completion reads it.
help=$("$program" --help)
options=$(grep -oE '(^|[ ,(])--?[A-Za-z0-9][-A-Za-z0-9]*' <<<"$help" | sed -E 's/^[ ,(]//' |
    grep -vE '^-[0-9]' | grep -vE '^-[A-Za-z0-9][-A-Za-z0-9]' | LC_ALL=C sort -u)
[ "$(wc -l <<<"$options")" -ge 10 ] || fail "the help names fewer than 10 options: $options"
offered=$(complete_line "morvane-render -" | LC_ALL=C sort -u)
missing=$(LC_ALL=C comm -23 <(echo "$options") <(echo "$offered"))
extra=$(LC_ALL=C comm -13 <(echo "$options") <(echo "$offered"))
[ -z "$missing" ] || fail "'-' does not offer these options of the help: $(tr "\n" " " <<<"$missing")"
[ -z "$extra" ] || fail "'-' offers these, which the help does not name: $(tr "\n" " " <<<"$extra")"
echo "ok: '-' offers the help's $(wc -l <<<"$options") options"

# LINE | what it offers (";"-separated, sorted; empty: nothing at all).
cases=(
    "morvane-render --sync-|--sync-out"
    "morvane-render --q|--quiet"
    "morvane-render -o a.wav --ver|--version"
    "morvane-render -f |float;pcm16;pcm24"
    "morvane-render --format p|pcm16;pcm24"
    "morvane-render --format=pcm2|pcm24"
    "morvane-render -o |a.wav;c.flac;my take.aiff;sub"
    "morvane-render --output |a.wav;c.flac;my take.aiff;sub"
    "morvane-render --output=|a.wav;c.flac;my take.aiff;sub"
    "morvane-render -o s|sub"
    "morvane-render -o sub/|sub/s.wav"
    "morvane-render --plugin |p.so;sub"
    "morvane-render --clip |file:;lfo:;tri:"
    "morvane-render --freq l|lfo:"
    "morvane-render --sync |file:"
    "morvane-render --clip file:|a.wav;c.flac;my take.aiff;sub"
    "morvane-render --skew file:su|sub"
    "morvane-render --sync file:sub/|sub/s.wav"
    "morvane-render --fm=file:a|a.wav"
    "morvane-render -r |"
    "morvane-render -d |"
    "morvane-render -n |"
    "morvane-render -a |"
    "morvane-render --at |"
    "morvane-render -q -o a.wav --rate 48000 -f pcm24 --vector |"
)
failures=0
for case in "${cases[@]}"; do
    line="${case%|*}" expected="${case##*|}"
    got=$(complete_line "$line" | paste -sd';')
    if [ "$got" = "$expected" ]; then
        echo "ok: '$line' offers ${expected:-nothing}"
    else
        echo "FAIL: '$line' offers '${got}', not '${expected}'" >&2
        failures=$((failures + 1))
    fi
done
# The formats offered are the ones the help gives for -f.
for format in float pcm16 pcm24; do
    grep -qw -- "$format" <<<"$help" || fail "the help does not name the format $format"
done
[ $failures -eq 0 ] || fail "$failures of ${#cases[@]} command lines offer otherwise"
echo "all ${#cases[@]} command lines offer what they should"
