A = [0 1 0 0; -2 -0.5 1 0; 0 0 0 1; 1 0 -3 -0.4];
B = [0; 1; 0; 0.5];
K = [3 1 2 0.5];
f = @(t, x) A * x + B * max(-1, min(1, -K * x));
opts = odeset("RelTol", 1e-6, "AbsTol", 1e-6);
[t, x] = ode45(f, [0 1000], [1; 0; -1; 0], opts);
printf("result = %g\n", x(end, 1));
