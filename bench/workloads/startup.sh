echo "result = 0"
