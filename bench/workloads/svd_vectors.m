A = rand(400, 400);
[U, S, V] = svd(A);
printf("result = %.6g\n", S(1, 1));
