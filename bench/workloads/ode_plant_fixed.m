% The ode_plant model over 1e5 fixed RK4 steps of 0.01, the controller sampled
% once per step: the same work as Ode does in ode_plant_fixed.kv.
A = [0 1 0 0; -2 -0.5 1 0; 0 0 0 1; 1 0 -3 -0.4];
B = [0; 1; 0; 0.5];
K = [3 1 2 0.5];
plant = @(t, x, u) A * x + B * u;
control = @(t, x) max(-1, min(1, -K * x));
h = 0.01; x = [1; 0; -1; 0]; t = 0;
for n = 1:100000
  u = control(t, x);
  k1 = plant(t, x, u);
  k2 = plant(t + h/2, x + h/2*k1, u);
  k3 = plant(t + h/2, x + h/2*k2, u);
  k4 = plant(t + h, x + h*k3, u);
  x = x + h/6*(k1 + 2*k2 + 2*k3 + k4);
  t = t + h;
end
printf("result = %g\n", x(1));
