A = zeros(100, 100);
for r = 1:20
  for i = 1:100
    for j = 1:100
      A(i, j) = A(i, j) + i * j;
    end
  end
end
printf("result = %.17g\n", sum(A(:)));
