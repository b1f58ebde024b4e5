A = rand(400, 400);
for k = 1:3
  [U, T] = schur(A);
end
printf("result = %.17g\n", sum(diag(T)));
