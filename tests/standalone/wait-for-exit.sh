# Sourced by the standalone scripts. wait_for_exit PID waits up to 20 s for
# the process to end and sets exit_status (its exit status, or "timeout"
# after killing it). Runs in the sourcing shell: only the parent can wait.
wait_for_exit() {
    local pid=$1
    for _ in $(seq 1 200); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            exit_status=$?
            return
        fi
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    exit_status=timeout
}
