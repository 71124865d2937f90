# Shared helpers for the end-to-end scripts: the built binary in a private
# tmux server. Source it from a tests/e2e/*_test.sh script:
#
#   . "$(dirname "$0")/lib.sh"
#   e2e_start 80 25 "$TORV_FIXTURES/floppy144.img"
#   e2e_wait_for "Drive : A" || e2e_fail "no drive summary"
#   e2e_keys q
#   status=$(e2e_wait_exit) || e2e_fail "did not end"
#
# Environment: TORV_BIN (the binary), TORV_FIXTURES (the fixture volumes:
# tests/images/mk-fixtures.sh's, or the shared set on the second pass),
# TORV_TEST_IMAGES (the images tests/images/mk-*.sh build), TORV_SOURCE_DIR. Exit status 77 skips a script, which is allowed only when
# CI is not "true". Everything started here is stopped when the script ends.

set -u

E2E_SOCKET_BASE="torv-$$"
E2E_SOCKET="$E2E_SOCKET_BASE-0"
E2E_STARTS=0
E2E_SESSION="torv"
E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/torv-e2e.XXXXXX")
E2E_STATUS="$E2E_TMP/status"
# The journals of the images the scripts write stay with the script.
export XDG_STATE_HOME="$E2E_TMP/state"

e2e_tmux() { tmux -u -L "$E2E_SOCKET" "$@"; }

e2e_cleanup() {
    local i=0
    while [ "$i" -le "$E2E_STARTS" ]; do
        tmux -L "$E2E_SOCKET_BASE-$i" kill-server >/dev/null 2>&1
        rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$E2E_SOCKET_BASE-$i"
        i=$((i + 1))
    done
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

# Ends the script as skipped (77), or as failed under CI=true.
e2e_skip() {
    if [ "${CI:-}" = "true" ]; then
        echo "FAIL (would skip, but CI=true): $*" >&2
        exit 1
    fi
    echo "SKIP: $*" >&2
    exit 77
}

e2e_fail() {
    echo "FAIL: $*" >&2
    if [ -n "${E2E_LAST_PANE:-}" ]; then
        echo "---- pane ----" >&2
        printf '%s\n' "$E2E_LAST_PANE" >&2
        echo "--------------" >&2
    fi
    exit 1
}

command -v tmux >/dev/null 2>&1 || e2e_skip "tmux is not installed"

# e2e_test_image NAME: the path of a project-built image, or a failure.
e2e_test_image() {
    local p="${TORV_TEST_IMAGES:-}/$1"
    [ -n "${TORV_TEST_IMAGES:-}" ] && [ -f "$p" ] || e2e_fail "test image $1 was not built (tests/images)"
    printf '%s' "$p"
}
[ -n "${TORV_BIN:-}" ] && [ -x "$TORV_BIN" ] || e2e_skip "TORV_BIN is not set to the built binary"

# Quotes arguments for the shell tmux starts.
e2e_quote() {
    local out="" a
    for a in "$@"; do out="$out '$(printf '%s' "$a" | sed "s/'/'\\\\''/g")'"; done
    printf '%s' "$out"
}

# e2e_start WIDTH HEIGHT [ARGS...]: runs "$TORV_BIN ARGS" in a new tmux
# server with a pane of WIDTH x HEIGHT. E2E_ENV may hold extra assignments
# ("TERM=xterm-256color COLORTERM=truecolor" is the default environment).
# The pane stays after the program ends, so its last screen can be read;
# e2e_wait_exit gives the exit status.
e2e_start() {
    local w=$1 h=$2
    shift 2
    e2e_start_command "$w" "$h" "$(e2e_quote "$TORV_BIN" "$@")"
}

# e2e_start_command WIDTH HEIGHT COMMAND: the same for any shell command
# line (for redirections and the like).
e2e_start_command() {
    local w=$1 h=$2 cmd=$3
    rm -f "$E2E_STATUS"
    # Each start gets a server of its own: a server that is still going away
    # would refuse the new session.
    e2e_tmux kill-server >/dev/null 2>&1
    E2E_STARTS=$((E2E_STARTS + 1))
    E2E_SOCKET="$E2E_SOCKET_BASE-$E2E_STARTS"
    e2e_tmux -f /dev/null new-session -d -s "$E2E_SESSION" -x "$w" -y "$h" \
        "env TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8 ${E2E_ENV:-} sh -c $(e2e_quote "$cmd; echo \$? > '$E2E_STATUS'; sleep 600")"
    e2e_tmux set-option -t "$E2E_SESSION" status off >/dev/null 2>&1
    e2e_tmux resize-window -t "$E2E_SESSION" -x "$w" -y "$h" >/dev/null 2>&1
    return 0
}

# e2e_keys KEY...: tmux key names or literal text (send-keys syntax).
e2e_keys() { e2e_tmux send-keys -t "$E2E_SESSION" "$@"; }
# e2e_text TEXT: types TEXT literally.
e2e_text() { e2e_tmux send-keys -t "$E2E_SESSION" -l "$1"; }

# e2e_answer TEXT KEY...: waits for a box showing TEXT, then types the keys.
e2e_answer() {
    e2e_wait_for "$1" || e2e_fail "no box '$1'"
    shift
    e2e_keys "$@"
}

# e2e_capture: the pane's text now (also kept in E2E_LAST_PANE).
e2e_capture() {
    E2E_LAST_PANE=$(e2e_tmux capture-pane -p -t "$E2E_SESSION" 2>/dev/null)
    printf '%s\n' "$E2E_LAST_PANE"
}
# e2e_capture_colours: the pane with its colour escapes.
e2e_capture_colours() { e2e_tmux capture-pane -p -e -t "$E2E_SESSION" 2>/dev/null; }

# e2e_wait_for TEXT [SECONDS]: waits until the pane shows TEXT (a fixed
# string); false after SECONDS (default 10).
e2e_wait_for() {
    local text=$1 limit=${2:-10} i=0
    while [ "$i" -lt $((limit * 10)) ]; do
        E2E_LAST_PANE=$(e2e_tmux capture-pane -p -t "$E2E_SESSION" 2>/dev/null)
        case "$E2E_LAST_PANE" in *"$text"*) return 0 ;; esac
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

# e2e_wait_gone TEXT [SECONDS]: waits until the pane no longer shows TEXT.
e2e_wait_gone() {
    local text=$1 limit=${2:-10} i=0
    while [ "$i" -lt $((limit * 10)) ]; do
        E2E_LAST_PANE=$(e2e_tmux capture-pane -p -t "$E2E_SESSION" 2>/dev/null)
        case "$E2E_LAST_PANE" in *"$text"*) ;; *) return 0 ;; esac
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

# e2e_wait_exit [SECONDS]: waits for the program to end and prints its exit
# status; false when it is still running after SECONDS (default 10).
e2e_wait_exit() {
    local limit=${1:-10} i=0
    while [ "$i" -lt $((limit * 10)) ]; do
        if [ -s "$E2E_STATUS" ]; then
            cat "$E2E_STATUS"
            return 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    E2E_LAST_PANE=$(e2e_tmux capture-pane -p -t "$E2E_SESSION" 2>/dev/null)
    return 1
}

# e2e_stop: stops the tmux server of the last start (all of them are
# stopped when the script ends).
e2e_stop() { e2e_tmux kill-server >/dev/null 2>&1; return 0; }

# e2e_has_text TEXT: true when the binary holds TEXT (UTF-8 or as written),
# for checks that need a part of the program that may not be built yet.
e2e_has_text() { grep -a -q -F -- "$1" "$TORV_BIN"; }
