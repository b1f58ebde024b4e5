a = rand(1, 2001) + 1;
b = rand(1, 2001) + 1;
for k = 1:200
  c = conv(a, b);
end
printf("result = %.17g\n", sum(c));
