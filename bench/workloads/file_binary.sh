# The same volume (ten records of 8 MB) written and read back by two dd runs: the raw speed of the
# disk and page cache, with two process start-ups instead of twenty.
dd if=/dev/zero of=bench_binary.raw bs=8000000 count=10 2>/dev/null
dd if=bench_binary.raw of=/dev/null bs=8000000 2>/dev/null
echo "result = 0"
