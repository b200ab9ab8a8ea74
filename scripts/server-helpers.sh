# shellcheck shell=bash
# Helpers shared by scripts/db-server and scripts/galera-cluster; sourced, not run. The sourcing
# script defines die.

find_program() { # name hint -> path of the program, from PATH or /usr/sbin
    if command -v "$1" >/dev/null 2>&1; then
        command -v "$1"
    elif [[ -x /usr/sbin/$1 ]]; then
        echo "/usr/sbin/$1"
    else
        die "$1 not found ($2)"
    fi
}

ini_value() { # file key -> value of key in section [server]
    [[ -f $1 ]] || return 0
    awk -F= -v key="$2" '
        /^[[:space:]]*\[/ { in_server = ($0 ~ /^[[:space:]]*\[server\][[:space:]]*$/); next }
        in_server && $1 ~ "^[[:space:]]*" key "[[:space:]]*$" {
            sub(/^[^=]*=/, ""); sub(/^[[:space:]]+/, ""); sub(/[[:space:]]+$/, ""); print; exit
        }' "$1"
}

new_password() {
    local pw
    pw="$(LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 24 || true)"
    [[ ${#pw} -eq 24 ]] || die "could not make a random password"
    echo "$pw"
}

is_mariadbd_of() { # pid datadir: true when pid is a mariadbd serving datadir
    local arg program="" serves=no
    [[ -r /proc/$1/cmdline ]] || return 1
    while IFS= read -r -d '' arg; do
        [[ -z $program ]] && program="$arg"
        [[ $arg == "--datadir=$2" ]] && serves=yes
    done <"/proc/$1/cmdline" 2>/dev/null || true
    [[ ${program##*/} == mariadbd && $serves == yes ]]
}

# The pid of the mariadbd that pidfile names and that serves datadir, or nothing: a pid file
# naming any other process is stale.
running_mariadbd() { # pidfile datadir
    local pid
    [[ -f $1 ]] || return 0
    pid="$(tr -dc '0-9' <"$1" 2>/dev/null || true)"
    [[ -n $pid ]] && is_mariadbd_of "$pid" "$2" && echo "$pid"
    return 0
}
