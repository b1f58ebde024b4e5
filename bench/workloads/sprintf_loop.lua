local n = 0
for i = 1, 200000 do
  local s = string.format("item %d = %g;", i, i * 0.5)
  n = n + #s
end
print(string.format("result = %d", n))
