A = rand(400, 400);
for k = 1:5
  [Q, R] = qr(A);
end
printf("result = %.6g\n", abs(R(400, 400)));
