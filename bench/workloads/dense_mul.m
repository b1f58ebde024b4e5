A = rand(400, 400);
B = rand(400, 400);
for k = 1:50
  C = A * B;
end
printf("result = %.17g\n", sum(C(:)));
