p = rand(1, 101) + 1;
for k = 1:20
  r = roots(p);
end
printf("result = %.17g\n", sum(abs(r)));
