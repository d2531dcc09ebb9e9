#!/usr/bin/env bash
# The bash completion and manual page of prefixnum against the tool itself.
#   completion_test.sh fixture  PREFIXNUM DATA_DIR: completes a small folder of files and folders
#   completion_test.sh coverage PREFIXNUM DATA_DIR: every command and option that --help lists is
#     offered by the completion and described in the manual page.
set -uo pipefail
mode="$1"
prefixnum="$2"
data="$3"

bash_completion=/usr/share/bash-completion/bash_completion
if [ ! -f "$bash_completion" ]; then
  echo "bash-completion is not installed (scripts/test installs it)" >&2
  exit 1
fi
# shellcheck source=/dev/null
source "$bash_completion"
# shellcheck source=../../data/completion/prefixnum
source "$data/completion/prefixnum"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Completes the last of the words as bash would on TAB and prints the choices, sorted, on one
# line. Words are split the way bash splits them ("--by=x" arrives as "--by" "=" "x").
complete_words() {
  COMP_WORDS=(prefixnum "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_LINE="${COMP_LINE// = /=}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  # compopt only works during a real completion; its complaint here is noise.
  _prefixnum prefixnum "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ' -
}

expect_completion() {
  local expected="$1"
  shift
  local got
  got="$(complete_words "$@")"
  [ "$got" = "$expected" ] || fail "prefixnum $* <TAB>: expected '$expected', got '$got'"
}

# The options in one --help text: "-h,--help", "--by TEXT:{...}" give -h, --help, --by.
help_options() {
  "$prefixnum" "$@" --help | grep -oE '^ +-[^ ]+' | tr ',' '\n' | grep -oE '^ *-[-A-Za-z0-9]+' |
    tr -d ' '
}
help_subcommands() {
  "$prefixnum" --help | sed -n '/^[Ss][Uu][Bb][Cc][Oo][Mm][Mm][Aa][Nn][Dd][Ss]:/,/^$/p' |
    grep -oE '^ +[a-z][-a-z]*' | tr -d ' '
}

case "$mode" in
  fixture)
    folder="$(mktemp -d)"
    trap 'rm -rf "$folder"' EXIT
    mkdir "$folder/Holiday" "$folder/Letters"
    touch "$folder/beach.jpg" "$folder/Hotel.jpg"
    cd "$folder" || exit 1
    expect_completion '--help --version -h info number strip undo' ''
    expect_completion 'strip' st
    expect_completion 'capture date name picture' number --by ''
    expect_completion 'picture' number --by = p
    expect_completion 'local utc' number --by capture --video-clock ''
    expect_completion '--no-pairs' number --n
    expect_completion 'date' number --descending --by d
    expect_completion '--descending --dry-run' number --d
    expect_completion '--dry-run' strip --dr
    expect_completion '--dry-run --help --verbose' undo --
    expect_completion 'Holiday Letters' undo ''
    expect_completion 'Holiday Letters' number ''
    expect_completion 'Holiday' number --by date Ho
    expect_completion '' strip be
    expect_completion 'Holiday Hotel.jpg Letters beach.jpg' info ''
    expect_completion 'Hotel.jpg' info --tags Hotel.
    expect_completion '--tags' info --json --t
    expect_completion '--maker-note' info --m
    ;;
  coverage)
    page="$data/man/prefixnum.1"
    top_choices=" $(complete_words -) $(complete_words '') "
    subcommands="$(help_subcommands)"
    [ -n "$subcommands" ] || fail "no subcommands found in prefixnum --help"
    for option in $(help_options); do
      [[ $top_choices == *" $option "* ]] || fail "completion does not offer $option"
      grep -qF -- "${option//-/\\-}" "$page" || fail "the manual page does not describe $option"
    done
    for command in $subcommands; do
      [[ $top_choices == *" $command "* ]] || fail "completion does not offer the command $command"
      grep -qxF ".B $command" "$page" || fail "the manual page has no entry for the command $command"
      choices=" $(complete_words "$command" -) "
      for option in $(help_options "$command"); do
        [[ $choices == *" $option "* ]] || fail "completion of $command does not offer $option"
        grep -qF -- "${option//-/\\-}" "$page" ||
          fail "the manual page does not describe $option of $command"
      done
    done
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "ok: $mode"
