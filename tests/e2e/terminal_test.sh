#!/usr/bin/env bash
# The terminal as the program finds and leaves it: output to a file is not
# a text screen, a pane narrower than 80 columns or lower than 25 rows is too
# small, and the terminal settings and normal screen are as before after the
# program ends.
. "$(dirname "$0")/lib.sh"

mode_msg="Sorry,not supported current video mode."
small_msg="Sorry,too small screen size for TORV."
checked=0

if e2e_has_text "$mode_msg"; then
    # Output to a file, input from nothing: no terminal at all.
    "$TORV_BIN" >"$E2E_TMP/out" 2>"$E2E_TMP/err" </dev/null
    status=$?
    [ "$status" = 0 ] || e2e_fail "no terminal: exit status $status, expected 0"
    grep -q -F "$mode_msg" "$E2E_TMP/err" || e2e_fail "no terminal: stderr lacks the video-mode message: $(cat "$E2E_TMP/err")"

    # Keyboard a terminal, output to a file.
    e2e_start_command 80 25 "$(e2e_quote "$TORV_BIN") > '$E2E_TMP/out2' 2> '$E2E_TMP/err2'"
    status=$(e2e_wait_exit 10) || e2e_fail "output to a file: the program did not end"
    [ "$status" = 0 ] || e2e_fail "output to a file: exit status $status, expected 0"
    grep -q -F "$mode_msg" "$E2E_TMP/err2" || e2e_fail "output to a file: stderr lacks the video-mode message"
    if grep -q $'\x1b\[?1049h' "$E2E_TMP/out2"; then e2e_fail "output to a file got screen drawing"; fi

    # TERM=dumb is no text screen either.
    E2E_ENV="TERM=dumb" e2e_start 80 25
    status=$(e2e_wait_exit 10) || e2e_fail "TERM=dumb: the program did not end"
    [ "$status" = 0 ] || e2e_fail "TERM=dumb: exit status $status"
    e2e_wait_for "$mode_msg" 3 || e2e_fail "TERM=dumb: no video-mode message"
    checked=1
fi

if e2e_has_text "$small_msg"; then
    for size in "79 25" "80 24"; do
        set -- $size
        e2e_start "$1" "$2"
        status=$(e2e_wait_exit 10) || e2e_fail "$1x$2: the program did not end"
        [ "$status" = 0 ] || e2e_fail "$1x$2: exit status $status, expected 0"
        e2e_wait_for "$small_msg" 3 || e2e_fail "$1x$2: no too-small message"
    done
    checked=1
fi

# The terminal as it was: a line written before the program stays on the
# normal screen, and the terminal settings come back unchanged, whether the
# program quits or is ended by a signal (the editor on its own, without the
# loader, so that the signal reaches the editor itself).
for how in quit TERM HUP INT SEGV; do
    e2e_start_command 80 25 "echo MARKER-BEFORE; stty -a > '$E2E_TMP/stty-before'; $(e2e_quote "$TORV_BIN" --no-loader) < /dev/tty & pid=\$!; echo \$pid > '$E2E_TMP/pid'; wait \$pid; stty -a > '$E2E_TMP/stty-after'"
    if e2e_has_text "< < T O R V > >"; then
        e2e_wait_for "< < T O R V > >" 10 || e2e_fail "$how: the menu did not come up"
    else
        sleep 1
    fi
    if [ "$how" = quit ]; then
        e2e_keys q
    else
        pid=$(cat "$E2E_TMP/pid" 2>/dev/null)
        [ -n "$pid" ] && kill -s "$how" "$pid" 2>/dev/null
    fi
    e2e_wait_exit 10 >/dev/null || e2e_fail "$how: the program did not end"
    # (A crash report of a sanitizer build may scroll the line away.)
    if [ "$how" != SEGV ]; then
        e2e_wait_for MARKER-BEFORE 3 || e2e_fail "$how: the normal screen did not come back"
    fi
    [ -s "$E2E_TMP/stty-after" ] || e2e_fail "$how: no terminal settings after the program"
    diff -u "$E2E_TMP/stty-before" "$E2E_TMP/stty-after" >&2 || e2e_fail "$how: terminal settings changed"
done

# With the menu built: it draws at 80x25 and larger, control keys reach the
# program instead of the terminal driver, and quitting restores the screen.
if e2e_has_text "< < T O R V > >"; then
    for size in "80 25" "132 43"; do
        set -- $size
        e2e_start_command "$1" "$2" "echo MARKER-BEFORE; stty -a > '$E2E_TMP/stty-before'; $(e2e_quote "$TORV_BIN"); echo \$? > '$E2E_TMP/st'; stty -a > '$E2E_TMP/stty-after'"
        e2e_wait_for "< < T O R V > >" 10 || e2e_fail "$1x$2: no title"
        pane=$(e2e_capture)
        case "$pane" in *"┌"*"┐"*) ;; *) e2e_fail "$1x$2: no frame corners" ;; esac
        case "$pane" in *MARKER-BEFORE*) e2e_fail "$1x$2: not on the alternate screen" ;; esac
        # Colour 1 comes from the program's palette register 1 (EGA 0x11 =
        # #0055AA), in 24-bit colour as COLORTERM announces.
        e2e_capture_colours | grep -q -F '48;2;0;85;170' || e2e_fail "$1x$2: background colour 1 is not the program's palette"
        # Ctrl+C (PgDn), Ctrl+S (Left), Ctrl+Q, Ctrl+Z and Ctrl+\ are keys here.
        e2e_keys C-c C-s C-q C-z 'C-\'
        sleep 0.5
        e2e_wait_for "< < T O R V > >" 2 || e2e_fail "$1x$2: a control key ended or stopped the program"
        # Japanese typed through an input method arrives as UTF-8 and reaches
        # the text-entry box as its two code page 932 bytes.
        e2e_keys F1
        e2e_wait_for "変更したいドライブ" 5 || e2e_fail "$1x$2: F1 did not ask for the drive"
        e2e_text "あ"
        e2e_wait_for "入力 :あ" 5 || e2e_fail "$1x$2: typed Japanese not shown in the entry box"
        e2e_keys Escape
        e2e_wait_gone "変更したいドライブ" 5 || e2e_fail "$1x$2: Esc did not close the drive prompt"
        e2e_keys q
        e2e_wait_for MARKER-BEFORE 10 || e2e_fail "$1x$2: q did not bring back the normal screen"
        e2e_wait_exit 10 >/dev/null || e2e_fail "$1x$2: did not end"
        [ "$(cat "$E2E_TMP/st")" = 0 ] || e2e_fail "$1x$2: quit with status $(cat "$E2E_TMP/st")"
        diff -u "$E2E_TMP/stty-before" "$E2E_TMP/stty-after" >&2 || e2e_fail "$1x$2: terminal settings changed"
    done
    checked=1
fi

[ "$checked" = 1 ] || echo "note: the start-up messages are not in this build yet; checked the terminal only" >&2
echo "ok"
exit 0
