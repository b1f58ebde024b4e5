A = rand(200, 200);
for k = 1:10
  [V, D] = eig(A);
end
printf("result = %.17g\n", sum(real(diag(D))));
