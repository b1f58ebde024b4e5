A = rand(1000, 1000);
for i = 1:10
  save("-binary", "bench_binary.bin", "A");
  S = load("bench_binary.bin");
end
printf("result = %g\n", S.A(1000, 1000) - A(1000, 1000));
