A = rand(200, 200);
for k = 1:20
  L = eig(A);
end
printf("result = %.17g\n", sum(real(L)));
