A = rand(800, 400);
b = rand(800, 1);
x = A \ b;
printf("result = %.6g\n", norm(A * x - b));
