x = 0.0;
for i = 1:10000000
  x = x + i;
end
printf("result = %.17g\n", x);
