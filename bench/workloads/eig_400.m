A = rand(400, 400);
for k = 1:3
  [V, D] = eig(A);
end
printf("result = %.17g\n", sum(real(diag(D))));
