A = rand(400, 400);
for k = 1:10
  s = svd(A);
end
printf("result = %.6g\n", s(1));
