n = rand(1, 51);
d = rand(1, 51) + 1;
w = 1i * rand(1, 100000);
for k = 1:10
  y = polyval(n, w) ./ polyval(d, w);
end
printf("result = %.17g\n", sum(abs(y)));
