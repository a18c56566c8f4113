# The command line the whole-program benchmarks share: the player first,
# then the modules to play (default: every module of tecnoballz-data).
# Sets korvan2 and the array modules; exits 2 when either is missing.
bench_arguments() {
    if [ $# -lt 1 ]; then
        echo "usage: $0 KORVAN2 [MODULE ...]" >&2
        exit 2
    fi
    korvan2=$(realpath "$1")
    shift
    modules=("$@")
    if [ ${#modules[@]} -eq 0 ]; then
        mapfile -t modules < <(ls /usr/share/games/tecnoballz/musics/*.mod 2>/dev/null || true)
    fi
    if [ ${#modules[@]} -eq 0 ]; then
        echo "$0: no modules given and tecnoballz-data is not installed" >&2
        exit 2
    fi
}
