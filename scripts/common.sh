# Shared by the build and test scripts (sourced, not run).

# Parallel jobs: one per core, but no more than memory allows (a JUCE translation unit
# takes about 1.5 GB to compile).
default_jobs()
{
    local cores mem_kb by_mem
    cores="$(nproc)"
    mem_kb="$(awk '/^MemTotal:/ {print $2}' /proc/meminfo)"
    by_mem=$((mem_kb / 1650000))
    [ "$by_mem" -ge 1 ] || by_mem=1
    echo $((cores < by_mem ? cores : by_mem))
}
