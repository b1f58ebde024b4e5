A = rand(400, 400);
for k = 1:5
  L = eig(A);
end
printf("result = %.17g\n", sum(real(L)));
