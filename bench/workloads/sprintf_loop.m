n = 0;
for i = 1:200000
  s = sprintf('item %d = %g;', i, i * 0.5);
  n = n + length(s);
end
printf("result = %d\n", n);
