A = rand(200, 200) / 20;
for k = 1:5
  E = expm(A);
end
printf("result = %.6g\n", norm(E, "fro"));
