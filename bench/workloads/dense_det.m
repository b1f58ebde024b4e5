A = rand(400, 400) + eye(400);
for k = 1:30
  d = det(A);
end
printf("result = %.17g\n", d);
