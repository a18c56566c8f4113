# Shell checks shared by the end-to-end scripts: each failed check is said
# on stderr and counted, and finish_checks ends the script with the verdict.
# Source it after `set -uo pipefail`.

failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

expect_code() {  # expected actual what
    [ "$1" = "$2" ] || fail "$3: exit code $2, expected $1"
}

expect_text() {  # file text what
    grep -qF -- "$2" "$1" || fail "$3: \"$2\" not in the output"
}

expect_no_text() {  # file text what
    ! grep -qF -- "$2" "$1" || fail "$3: \"$2\" should not be in the output"
}

finish_checks() {  # what passed
    if [ "$failures" -ne 0 ]; then
        echo "$failures checks failed" >&2
        exit 1
    fi
    echo "$1: all checks passed"
    exit 0
}
