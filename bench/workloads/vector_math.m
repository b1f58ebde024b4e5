x = rand(1, 2000000);
s = 0.0;
for k = 1:5
  y = sin(x) .* exp(-x) + sqrt(x) .* x - x ./ (x + 1.0);
  s = s + sum(y);
end
printf("result = %.17g\n", s);
