A = rand(1000, 1000);
save("-ascii", "bench_text.mat", "A");
B = load("bench_text.mat");
printf("result = %d\n", rows(B) * columns(B));
