local x = 0.0
for i = 1, 10000000 do
  x = x + i
end
print(string.format("result = %.17g", x))
