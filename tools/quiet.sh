# quiet COMMAND...: runs it with its output held back, shown only if it fails.
quiet() {
    quiet_log=$(mktemp)
    if "$@" >"$quiet_log" 2>&1; then
        rm -f "$quiet_log"
    else
        quiet_status=$?
        cat "$quiet_log" >&2
        rm -f "$quiet_log"
        echo "failed ($quiet_status): $*" >&2
        return "$quiet_status"
    fi
}
