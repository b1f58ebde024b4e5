A = rand(400, 400) + 400.0 * eye(400);
B = rand(400, 400);
for k = 1:30
  X = A \ B;
end
printf("result = %.17g\n", sum(X(:)));
