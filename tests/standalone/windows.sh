# Sourced by the standalone scripts (under tests/with-display.sh).
# wait_for_window prints the ID of the visible window titled "Varnelle" once
# there is one (up to 20 s); alert_shown succeeds while the application shows
# its "Varnelle settings" alert.
wait_for_window() {
    local window
    for _ in $(seq 1 200); do
        window=$(xdotool search --onlyvisible --name '^Varnelle$' 2>/dev/null | head -n 1)
        if [ -n "$window" ]; then
            echo "$window"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

alert_shown() {
    [ -n "$(xdotool search --onlyvisible --name '^Varnelle settings$' 2>/dev/null)" ]
}
