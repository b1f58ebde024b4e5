f = @(t, x) [x(2); (1 - x(1)^2) * x(2) - x(1)];
opts = odeset("RelTol", 1e-6, "AbsTol", 1e-6);
[t, x] = ode45(f, [0 200], [2; 0], opts);
printf("result = %d\n", rows(x));
